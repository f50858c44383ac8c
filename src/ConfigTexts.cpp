/*
 * Turns stored setting codes into the Portuguese texts shown to the user, and maps password
 * policies between index and minutes. The policy functions share one array, whose bounds are
 * checked before it is read; the other functions work from their argument alone.
 */
#include "ConfigTexts.h"

#include <array>

namespace ConfigTexts {

namespace {
struct PasswordPolicy
{
    const char *text;
    int minutes;
};

// The position is the policy index, so reordering the rows changes what an index means to callers.
const std::array<PasswordPolicy, 6> passwordPolicies{{
    {"Não guardar senha", 0},
    {"Guardar senha por 5 minutos", 5},
    {"Guardar senha por 30 minutos", 30},
    {"Guardar senha por 2 horas", 120},
    {"Guardar senha por 8 horas", 480},
    {"Guardar senha por 1 dia", 1440},
}};

bool isPolicyIndex(int index)
{
    return index >= 0 && index < int(passwordPolicies.size());
}
} // namespace

QString passwordPolicy(int index)
{
    return isPolicyIndex(index) ? QString::fromUtf8(passwordPolicies[index].text) : QString();
}

// 0 minutes is a valid policy, hence -1 for an unknown index.
int passwordPolicyMinutes(int index)
{
    return isPolicyIndex(index) ? passwordPolicies[index].minutes : -1;
}

int passwordPolicyIndex(int minutes)
{
    // Index 0 is skipped because it is also the fallback: 120 gives 3, while 0 and 45 both give 0.
    for (int index = 1; index < int(passwordPolicies.size()); ++index) {
        if (passwordPolicies[index].minutes == minutes)
            return index;
    }
    return 0;
}

QString history(int rows)
{
    return QStringLiteral("Guardar as últimas %1 mensagens").arg(rows);
}

QString timeAmount(int code)
{
    if (code == 0)
        return QStringLiteral("30 minutos");
    // Codes count hours except 0 and 10: 2 gives "2 horas", but 10 is a whole day.
    if (code == 10)
        return QStringLiteral("1 dia");
    return QStringLiteral("%1 horas").arg(code);
}

QString updateOption(int option)
{
    switch (option) {
    case 0:
        return QStringLiteral("Atualização desabilitada");
    case 1:
        return QStringLiteral("Atualizar após confirmação");
    case 2:
        return QStringLiteral("Atualização automática");
    }
    return {};
}

} // namespace ConfigTexts
