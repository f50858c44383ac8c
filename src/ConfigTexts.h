#pragma once

#include <QString>

// The texts shown beside the settings.
namespace ConfigTexts {

// Index 0..5 of the password-keeping policy; an empty text for others.
QString passwordPolicy(int index);
// Minutes kept by the policy index, or -1 for an unknown index.
int passwordPolicyMinutes(int index);
// Policy index of a number of minutes; 0 for an unknown number.
int passwordPolicyIndex(int minutes);
QString history(int rows);
// "30 minutos", "1 dia" or "<code> horas" for a stored time code.
QString timeAmount(int code);
QString updateOption(int option);

} // namespace ConfigTexts
