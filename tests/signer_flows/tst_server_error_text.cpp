/*
 * Compares the user-facing text and the known/unknown verdict of ServerErrorText for a table of
 * server codes, then checks the log lines it builds for unknown errors. A single addCode() call
 * turns one code into four rows, one per context, and messages() runs them through message() and
 * isKnown(). The expected verdict is not listed separately but follows from whether a text was
 * given, so both answers are tested against one table. The second data/test pair feeds control
 * characters into the log lines and expects them escaped.
 */
#include "signer_flows/ServerErrorText.h"

#include <QtTest>

// Every code against every context: the words each flow shows, and which
// codes it treats as unknown.
class ServerErrorTextTest : public QObject
{
    Q_OBJECT

private slots:
    void messages_data();
    void messages();
    void unknownLinesAreEscaped_data();
    void unknownLinesAreEscaped();
};

namespace {

using Context = ServerErrorText::Context;

const QString signing = QStringLiteral("Erro durante o processo de assinatura:\n\n");
// Unlike the other two prefixes this one has a space between the colon and the line breaks; the
// comparison is exact, so the space counts.
const QString authorization = QStringLiteral("Erro durante o processo de Autorização: \n\n");
const QString import = QStringLiteral("Erro durante a importação:\n\n");

QString unknown(int code)
{
    // The closing brace is appended after the number, so unknown(217) ends in "{code: 217}".
    return QStringLiteral("Erro desconhecido, entre em contato com suporte informando: \n {code: ")
           + QString::number(code) + QLatin1Char('}');
}

// Filled by position, so the order of the fields decides which context a text belongs to. A field
// given as {} is a null QString, which is not the same as an empty text.
struct Expected
{
    QString device;
    QString signerOzmDevice;
    QString cloud;
    QString import;
};

// Null words stand for the context's unknown-error text.
void addCode(const char *name, int code, const QString &detail, const Expected &words)
{
    // The three signing contexts share one prefix and differ only in their texts; import has its
    // own.
    const QList<std::tuple<const char *, Context, QString, QString>> contexts{
        {"device", Context::DeviceSigning, signing, words.device},
        {"signer-ozm device", Context::SignerOzmDeviceSigning, signing, words.signerOzmDevice},
        {"cloud", Context::CloudSigning, signing, words.cloud},
        {"import", Context::Import, import, words.import}};
    for (const auto &[contextName, context, prefix, text] : contexts) {
        // The null test comes first, so 1001 gets the authorization prefix only where a text is
        // given. In the signer-ozm context 1001 has none and falls back to the signing prefix with
        // the unknown text.
        const QString full = text.isNull()  ? prefix + unknown(code)
                             : code == 1001 ? authorization + text
                                            : prefix + text;
        // The last column is the expected isKnown() result, true exactly when a text was given.
        // Row names join both parts, such as "220, cloud".
        QTest::addRow("%s, %s", name, contextName)
            << context << code << detail << full << !text.isNull();
    }
}

} // namespace

void ServerErrorTextTest::messages_data()
{
    QTest::addColumn<Context>("context");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("known");

    const QString handled =
        QStringLiteral("Pedido de assinatura já tratado anteriomente, ou não registrado");
    const QString noServer = QStringLiteral("Não foi possível comunicar com o servidor\n");
    const QString credentials = QStringLiteral("Credenciais inválidas! Tente novamente");
    const QString denied = QStringLiteral("Autorização negada pelo PSC");
    // Leading spaces, an inner line break and a trailing space are there because code 999 has to
    // show the detail unchanged; trimming or tidying it would fail that row.
    const QString detail = QStringLiteral("  Detalhe\ndo servidor - PSC: VIDAAS ");
    // A detail that itself looks like a template: if its text were expanded again after being
    // inserted, the 999 row would no longer match.
    const QString placeholders = QStringLiteral("{detail} {provider} - PSC: {detail}");

    addCode("220", 220, detail, {handled, handled, handled, {}});
    addCode("600", 600, detail,
            {"Certificado inválido", "Certificado inválido", "Certificado inválido", {}});
    addCode("711", 711, detail,
            {"Documento para ser assinado não encontrado",
             "Documento para ser assinado não encontrado",
             "Documento para ser assinado não encontrado",
             {}});
    addCode("-1", -1, detail, {noServer, noServer, noServer, {}});
    // The same wording belongs to different codes: 700 is known only when signing with a device,
    // 807 only in the cloud.
    addCode("700", 700, detail, {credentials, {}, {}, {}});
    addCode("807", 807, detail, {{}, {}, credentials, {}});
    addCode("999 shows the detail", 999, detail, {detail, {}, detail, {}});
    addCode("999, placeholders in the detail stay", 999, placeholders,
            {placeholders, {}, placeholders, {}});
    addCode("10", 10, detail,
            {{}, {}, detail, "Janela de comunicação com o PSC fechada pelo usuário\n"});
    // The detail holds the separator twice, and the expected provider is what follows the last
    // one: VIDAAS, not "a - PSC: VIDAAS".
    addCode("401 names the last provider", 401, "falhou - PSC: a - PSC: VIDAAS",
            {{},
             {},
             "A assinatura no serviço VIDAAS está fora do ar. Entre em contato com o fornecedor.\n",
             "A autenticação no serviço VIDAAS está fora do ar. Entre em contato com o "
             "fornecedor.\n"});
    addCode("401 without a separator names the detail", 401, "SAFEID",
            {{},
             {},
             "A assinatura no serviço SAFEID está fora do ar. Entre em contato com o fornecedor.\n",
             "A autenticação no serviço SAFEID está fora do ar. Entre em contato com o "
             "fornecedor.\n"});
    addCode("426", 426, detail,
            {{},
             {},
             {},
             "Não é possível executar a ação porque a versão deste aplicativo está muito antiga. "
             "Por favor, atualize para a mais atual e repita o procedimento.\n"});
    addCode("1001", 1001, detail, {denied, {}, denied, denied});
    addCode("-2", -2, "SERPRO",
            {{}, {}, "O Valmorinde não dá suporte ao certificado do psc SERPRO\n", {}});
    // An empty initializer leaves the four texts null, so these codes must be unknown in each
    // context. That includes 0, which gets no special treatment as a success here.
    addCode("217", 217, detail, {});
    addCode("0", 0, detail, {});
    addCode("404", 404, detail, {});
}

void ServerErrorTextTest::messages()
{
    QFETCH(Context, context);
    QFETCH(int, code);
    QFETCH(QString, detail);
    QFETCH(QString, message);
    QFETCH(bool, known);

    // The status name appears in no expected message, so a text that let it through would fail.
    const Status status{code, QStringLiteral("NOME"), detail};
    QCOMPARE(ServerErrorText::message(context, status), message);
    QCOMPARE(ServerErrorText::isKnown(context, code), known);
}

void ServerErrorTextTest::unknownLinesAreEscaped_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");

    // Both the name and the detail carry a line break. Written out raw, the detail's second line
    // would read like a log entry of its own.
    const Status forged{555, QStringLiteral("N\nX"),
                        QStringLiteral("x\n[2026.01.01 00:00:00] Info: forged")};
    // The first argument must not show up in the line, which the test checks by its value. The
    // carriage return in the company name has to be escaped as well, hence "Empresa\r" in visible
    // form directly before 555.
    QTest::newRow("signing") << ServerErrorText::unknownErrorLine("codigo-secreto", "Empresa\r",
                                                                  forged)
                             << QStringLiteral(" - Empresa\\r555 - N\\nX - x\\n[2026.01.01 "
                                               "00:00:00] Info: forged");
    QTest::newRow("import") << ServerErrorText::unknownImportLine(400, "Importação", forged)
                            << QStringLiteral("[SIGNER ERROR] 400 - Importação555 - N\\nX - "
                                              "x\\n[2026.01.01 00:00:00] Info: forged");
}

void ServerErrorTextTest::unknownLinesAreEscaped()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    // Only the start and the end are pinned down; what stands between them in the signing line is
    // left open, apart from the code that must not be there.
    QVERIFY2(line.startsWith("[SIGNER ERROR] "), qPrintable(line));
    QVERIFY2(line.endsWith(expected), qPrintable(line));
    QVERIFY(!line.contains("codigo-secreto"));
}

// The test class sits in a .cpp file, so its moc output has to be included here for the Q_OBJECT
// code to be built.
QTEST_MAIN(ServerErrorTextTest)
#include "tst_server_error_text.moc"
