#include "CertificadoModel.h"
#include "HistoricoModel.h"
#include "ShownTexts.h"
#include "StartedProgram.h"
#include "Wait.h"
#include "dao/CertificateTransaction.h"

#include <QQuickItem>
#include <QtTest>

#include <memory>

namespace {

constexpr int kRows = 12;

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Where a text item draws its text: no wider or taller than the text itself.
QRectF drawnRect(const QQuickItem *text)
{
    const qreal width = qMin(text->width(), text->property("contentWidth").toReal());
    const qreal height = qMin(text->height(), text->property("contentHeight").toReal());
    qreal x = 0;
    const int alignment = text->property("horizontalAlignment").toInt();
    if (alignment == Qt::AlignRight)
        x = text->width() - width;
    else if (alignment == Qt::AlignHCenter)
        x = (text->width() - width) / 2;
    return text->mapRectToScene(QRectF(x, 0, width, height));
}

// Where an item draws: a text's text, any other item's whole area.
QRectF drawnArea(const QQuickItem *item)
{
    return item->inherits("QQuickText") ? drawnRect(item) : sceneRect(item);
}

void collectNamed(QQuickItem *item, const QStringList &names, QList<QQuickItem *> &found)
{
    if (names.contains(item->objectName()) && item->isVisible())
        found << item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collectNamed(child, names, found);
}

// What of the list a person sees: its texts that are not empty and the
// marks of its rows named, inside the list.
QList<QQuickItem *> seenContent(QQuickItem *list, const QStringList &marks = {})
{
    QList<QQuickItem *> items;
    ShownTexts::collect(list, QString(), items);
    collectNamed(list, marks, items);
    const QRectF viewport = sceneRect(list);
    QList<QQuickItem *> seen;
    for (QQuickItem *item : items) {
        const bool empty =
            item->inherits("QQuickText") && item->property("text").toString().isEmpty();
        if (!empty && item->opacity() > 0 && viewport.intersects(drawnArea(item)))
            seen << item;
    }
    return seen;
}

// Scrolls the list to its end as a flick does; true once it stays there.
bool scrolledToTheEnd(QQuickItem *list)
{
    const qreal end = list->property("originY").toReal() + list->property("contentHeight").toReal()
                      + list->property("bottomMargin").toReal() - list->height();
    list->setProperty("contentY", end);
    return list->property("atYEnd").toBool();
}

// A button's own area and its shadow, with a few pixels around them.
QRectF buttonArea(const QQuickItem *button)
{
    constexpr qreal clearance = 4;
    return sceneRect(button).adjusted(-clearance, -clearance, clearance, clearance);
}

} // namespace

// Each program's pages with long lists in the narrowest window its start-up
// allows: scrolled to the end, no text of the list lies under the page's
// floating buttons, and in a history row the signer's line stops short of
// the date.
class TestNarrowestWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StartedProgram> m_program;

    void fillCertificates()
    {
        for (int row = 0; row < kRows; ++row) {
            CertificateDAO cert;
            cert.serial = QStringLiteral("0B%1").arg(row, 2, 10, QLatin1Char('0'));
            cert.certificate = QStringLiteral("-----BEGIN CERTIFICATE-----\n") + cert.serial
                               + QStringLiteral("\n-----END CERTIFICATE-----\n");
            cert.common_name = QStringLiteral("FULANO BELTRANO CICRANO DE TAL %1").arg(row);
            cert.identifier = QStringLiteral("529982247%1").arg(row, 2, 10, QLatin1Char('0'));
            cert.subject = QStringLiteral("CN=") + cert.common_name;
            cert.issuer = QStringLiteral("AC Teste");
            cert.validity = QDateTime::currentDateTimeUtc().addDays(300);
            cert.type = QStringLiteral("A1");
            QVERIFY(CertificateTransaction::insertCertificate(cert));
        }
        auto *certificates = m_program->contextObject<CertificadoModel>("certificadoModel");
        QVERIFY(certificates);
        certificates->loadAll();
    }

    void fillHistory()
    {
        auto *history = m_program->contextObject<HistoricoModel>("historicoModel");
        QVERIFY(history);
        for (int row = 0; row < kRows; ++row)
            history->signatureSave(QStringLiteral("/tmp/contrato-de-prestacao-%1.p7s").arg(row),
                                   QStringLiteral("Fulano Beltrano Cicrano Sauro %1").arg(row));
    }

private slots:
    void init()
    {
        QVERIFY((m_program = StartedProgram::shownAndBuilt(StartedProgram::Dialogs::Recorded)));
    }

    void cleanup() { StartedProgram::endWithoutProblems(m_program); }

    void lastRowClearOfTheButtons_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QStringList>("marks");
        QTest::newRow("certificates")
            << "menuCertificados"
            << "CertificadosPage"
            << "certificateList" << QStringList{QStringLiteral("importButton")}
            << QStringList{QStringLiteral("certificateGlyph")};
        QTest::newRow("history") << "menuHistorico"
                                 << "HistoricoPage"
                                 << "historyList"
                                 << QStringList{QStringLiteral("signButton"),
                                                QStringLiteral("clearHistoryButton")}
                                 << QStringList{QStringLiteral("historyBadge")};
    }

    // Scrolled to its end, what the list shows lies clear of the page's buttons.
    void lastRowClearOfTheButtons()
    {
        QFETCH(QString, entry);
        QFETCH(QString, page);
        QFETCH(QString, list);
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, marks);
        fillCertificates();
        fillHistory();
        QQuickWindow *window = m_program->window();
        window->resize(window->minimumSize());
        TRY_COMPARE(window->size(), window->minimumSize());
        QVERIFY(WindowWalk::chooseMenu(window, entry));
        TRY_COMPARE(m_program->currentPage(), page);
        auto *view = qobject_cast<QQuickItem *>(WindowWalk::child(m_program->currentItem(), list));
        QVERIFY(view);
        TRY_COMPARE(view->property("count").toInt(), kRows);
        QVERIFY(QTest::qWaitForWindowExposed(window, scaledWait(5000)));
        // As far down as it scrolls, the room under its last row included;
        // again while rows of other heights come into view and change its length.
        TRY_VERIFY2(scrolledToTheEnd(view),
                    qPrintable(QStringLiteral("contentY %1 of %2")
                                   .arg(view->property("contentY").toReal())
                                   .arg(view->property("contentHeight").toReal())));
        // The list scrolls: its rows are more than the window shows.
        QVERIFY(view->property("contentHeight").toReal() > view->height());

        const QList<QQuickItem *> content = seenContent(view, marks);
        QVERIFY(!content.isEmpty());
        QStringList covered;
        for (const QString &name : buttons) {
            auto *button =
                qobject_cast<QQuickItem *>(WindowWalk::child(m_program->currentItem(), name));
            QVERIFY2(button, qPrintable(name));
            if (!button->isVisible())
                continue;
            const QRectF area = buttonArea(button);
            for (QQuickItem *item : content) {
                if (drawnArea(item).intersects(area))
                    covered << QStringLiteral("%1 covers %2 \"%3\"")
                                   .arg(name, item->objectName(),
                                        item->property("text").toString());
            }
        }
        QVERIFY2(covered.isEmpty(), qPrintable(covered.join(QLatin1Char('\n'))));
    }

    // In every history row the signer's line stops short of the date.
    void historySignerShortOfTheDate()
    {
        fillHistory();
        QQuickWindow *window = m_program->window();
        window->resize(window->minimumSize());
        TRY_COMPARE(window->size(), window->minimumSize());
        QVERIFY(WindowWalk::chooseMenu(window, QStringLiteral("menuHistorico")));
        TRY_COMPARE(m_program->currentPage(), QStringLiteral("HistoricoPage"));
        auto *view = qobject_cast<QQuickItem *>(
            WindowWalk::child(m_program->currentItem(), QStringLiteral("historyList")));
        QVERIFY(view);
        TRY_COMPARE(view->property("count").toInt(), kRows);
        QVERIFY(QTest::qWaitForWindowExposed(window, scaledWait(5000)));
        int rows = 0;
        for (QQuickItem *text : seenContent(view)) {
            if (text->objectName() != QLatin1String("historySigner"))
                continue;
            const QList<QQuickItem *> siblings = text->parentItem()->childItems();
            const auto date = std::find_if(siblings.begin(), siblings.end(), [](QQuickItem *item) {
                return item->objectName() == QLatin1String("historyDate");
            });
            QVERIFY(date != siblings.end());
            const QRectF signer = drawnRect(text);
            const QRectF shown = drawnRect(*date);
            QVERIFY2(!signer.intersects(shown),
                     qPrintable(QStringLiteral("signer ends at %1, date starts at %2")
                                    .arg(signer.right())
                                    .arg(shown.left())));
            ++rows;
        }
        QVERIFY(rows > 0);
    }
};

QTEST_MAIN(TestNarrowestWindow)
#include "tst_narrowest_window.moc"
