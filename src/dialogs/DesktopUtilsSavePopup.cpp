#include "dialogs/DesktopUtils.h"

#if defined(SIGNER_OZM_BUILD)
#include "dialogs/DesktopPopup.h"
#include "dialogs/DesktopPopupWindows.h"

#include <QDebug>
#include <QQuickItem>
#include <QQuickView>

void DesktopUtils::saveFile(QByteArray content, QString)
{
    qDebug() << "salvar assinatura em arquivo...";
    m_pendingContent = content;
    DesktopPopup::Setup setup;
    setup.scene = QStringLiteral("qrc:/qml/desktopPopups/SaveSignature.qml");
    QQuickView *view = DesktopPopup::create(setup);
    QQuickItem *root = view->rootObject();
    if (!root) {
        view->deleteLater();
        return;
    }
    // The pop-up only carries the system dialog, so its own window stays
    // hidden; it goes once the dialog is answered, or with the dialog layer.
    m_windows->add(DesktopPopupWindows::SaveSignature, view);
    m_pendingBySaveScene.insert(root, content);
    connect(root, &QObject::destroyed, this, [this, root] { m_pendingBySaveScene.remove(root); });
    DesktopPopup::setRootProperties(
        view, {{QStringLiteral("sufix"), QStringLiteral(".p7m")},
               {QStringLiteral("dialogTitle"), QStringLiteral("Salvar a assinatura .p7m")}});
    if (QObject *dialog = root->findChild<QObject *>(QStringLiteral("fileDialog")))
        dialog->setProperty("folder", QUrl::fromLocalFile(signatureFolderPath()));
    DesktopPopup::connectAnswer(root, "2send(QUrl,QString)", this, "1writeFile(QUrl,QString)");
    // Closed without a file: the save was cancelled.
    DesktopPopup::connectAnswer(root, "2close()", this, "1saveSceneClosed()");
    DesktopPopup::connectAnswer(root, "2close()", view, "1deleteLater()");
    QMetaObject::invokeMethod(root, "open");
}

void DesktopUtils::writeFile(QUrl fileUrl, QString sufix)
{
    QObject *scene = sender();
    const QByteArray content =
        m_pendingBySaveScene.contains(scene) ? m_pendingBySaveScene.take(scene) : m_pendingContent;
    const QString path = withSuffix(fileUrl.toLocalFile(), sufix);
    if (writeSigned(path, content))
        emit signatureFileSaved(path);
    else
        emit signatureFileNotSaved(false);
}

void DesktopUtils::saveSceneClosed()
{
    // A scene that sent a file no longer holds content.
    if (m_pendingBySaveScene.remove(sender()) > 0)
        emit signatureFileNotSaved(true);
}
#endif
