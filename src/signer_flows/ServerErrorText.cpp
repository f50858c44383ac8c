/*
 * Turns a status into dialog text or a log line by looking up the pair of code and context in one
 * constant table. find() is the only reader of the table, so isKnown and message agree on which
 * codes have words. A row's text may hold one placeholder, filled from the status detail, and
 * message puts the prefix in front. The log lines share errorLine and differ only in their head.
 */
#include "signer_flows/ServerErrorText.h"

#include "webclient/LogRedaction.h"

namespace {

using Context = ServerErrorText::Context;

// One bit for each context, by its position in the enum: 1, 2, 4 and 8, so AllSigning is 7. A row
// for several contexts joins their bits, as in Device | Cloud, which is 5. A new Context needs a
// bit here before rows can name it.
enum Contexts : unsigned {
    Device = 1u << unsigned(Context::DeviceSigning),
    SignerOzmDevice = 1u << unsigned(Context::SignerOzmDeviceSigning),
    Cloud = 1u << unsigned(Context::CloudSigning),
    Import = 1u << unsigned(Context::Import),
    AllSigning = Device | SignerOzmDevice | Cloud,
};

// The words are views of string literals, which last as long as the program, so the table can be
// constexpr and owns no memory.
struct Row
{
    int code;
    unsigned contexts;
    // "{detail}" stands for the status detail, "{provider}" for the provider
    // named at its end.
    QStringView words;
};

// A code whose words differ between contexts has one row per wording.
constexpr Row rows[] = {
    {220, AllSigning, u"Pedido de assinatura já tratado anteriomente, ou não registrado"},
    {600, AllSigning, u"Certificado inválido"},
    {711, AllSigning, u"Documento para ser assinado não encontrado"},
    {-1, AllSigning, u"Não foi possível comunicar com o servidor\n"},
    {700, Device, u"Credenciais inválidas! Tente novamente"},
    {807, Cloud, u"Credenciais inválidas! Tente novamente"},
    {999, Device | Cloud, u"{detail}"},
    {10, Cloud, u"{detail}"},
    {10, Import, u"Janela de comunicação com o PSC fechada pelo usuário\n"},
    {401, Cloud,
     u"A assinatura no serviço {provider} está fora do ar. Entre em contato com o fornecedor.\n"},
    {401, Import,
     u"A autenticação no serviço {provider} está fora do ar. Entre em contato com o fornecedor.\n"},
    {426, Import,
     u"Não é possível executar a ação porque a versão deste aplicativo está muito antiga. Por "
     u"favor, atualize para a mais atual e repita o procedimento.\n"},
    // Named with the authorisation prefix.
    {1001, Device | Cloud | Import, u"Autorização negada pelo PSC"},
    {-2, Cloud, u"O Valmorinde não dá suporte ao certificado do psc {detail}\n"},
};

// The first row that matches both code and context wins. Code 10 for Import passes over the Cloud
// row, since 4 & 8 is 0, and stops at the next one. Code 700 for signer-ozm finds only a Device
// row and gives null, so it counts as unknown there.
const Row *find(Context context, int code)
{
    for (const Row &row : rows) {
        if (row.code == code && (row.contexts & (1u << unsigned(context))))
            return &row;
    }
    return nullptr;
}

// The part of the detail after its last " - PSC: ", else the whole detail.
QString providerOf(const QString &detail)
{
    // For "x - PSC: ABC" the separator starts at 1 and is 8 long, so the text from 9 on, "ABC", is
    // returned. The last separator counts, as earlier ones may belong to the message itself.
    const QString separator = QStringLiteral(" - PSC: ");
    const qsizetype at = detail.lastIndexOf(separator);
    return at < 0 ? detail : detail.mid(at + separator.size());
}

// One substitution only: the server's text is never read for placeholders.
QString filledIn(QStringView words, const Status &status)
{
    const std::pair<QStringView, QString> fields[] = {{u"{detail}", status.detail},
                                                      {u"{provider}", providerOf(status.detail)}};
    for (const auto &[mark, value] : fields) {
        // {detail} is looked for before {provider}, and the first one found ends the loop. A row
        // with both would keep {provider} as plain text.
        const qsizetype at = words.indexOf(mark);
        if (at < 0)
            continue;
        QString text = words.left(at).toString();
        text += value;
        text += words.mid(at + mark.size());
        return text;
    }
    return words.toString();
}

// The name and detail come from the server, so both pass through LogRedaction::remote before they
// reach the log.
QString errorLine(const QString &head, const Status &status)
{
    return QStringLiteral("[SIGNER ERROR] ") + head + QString::number(status.code)
           + QStringLiteral(" - ") + LogRedaction::remote(status.name) + QStringLiteral(" - ")
           + LogRedaction::remote(status.detail);
}

} // namespace

bool ServerErrorText::isKnown(Context context, int code)
{
    return find(context, code) != nullptr;
}

QString ServerErrorText::unknownText(int code)
{
    return QStringLiteral("Erro desconhecido, entre em contato com suporte informando: \n {code: ")
           + QString::number(code) + QStringLiteral("}");
}

QString ServerErrorText::message(Context context, const Status &status)
{
    const Row *row = find(context, status.code);
    // A refused authorisation has its own prefix in each context that names 1001, Import included.
    // Where 1001 has no row, it falls through to the usual prefix and the unknown-error text.
    if (row && row->code == 1001)
        return authorizationPrefix + filledIn(row->words, status);
    const QString &prefix = context == Context::Import ? importPrefix : signingPrefix;
    return prefix + (row ? filledIn(row->words, status) : unknownText(status.code));
}

QString ServerErrorText::unknownErrorLine(const QString &code, const QString &company,
                                          const Status &status)
{
    return errorLine(LogRedaction::codeDigest(code) + QStringLiteral(" - ")
                         + LogRedaction::remote(company),
                     status);
}

QString ServerErrorText::unknownImportLine(int httpCode, const QString &title, const Status &status)
{
    return errorLine(QString::number(httpCode) + QStringLiteral(" - ") + title, status);
}
