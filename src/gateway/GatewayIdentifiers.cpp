/*
 * Checks CPF and CNPJ numbers by recomputing their last two digits from weighted sums modulo 11.
 * Only bare digits of the exact length pass, so punctuated forms are refused.
 */
#include "gateway/GatewayIdentifiers.h"

#include <QList>

namespace {

// The digit values, or an empty list when the text is not all decimal digits
// of the given length, or repeats its first character throughout.
QList<int> digitsOf(const QString &text, int length)
{
    // The length test comes first, which keeps at(0) from being reached with empty text.
    if (text.size() != length || text.count(text.at(0)) == length)
        return {};
    QList<int> digits;
    for (const QChar c : text) {
        if (!c.isDigit())
            return {};
        digits.append(c.digitValue());
    }
    return digits;
}

int checkDigit(const QList<int> &digits, const QList<int> &weights)
{
    int sum = 0;
    for (int i = 0; i < weights.size(); ++i)
        sum += weights.at(i) * digits.at(i);
    // For 111444777 the CPF weights sum to 162, the remainder is 8 and the digit is 3. Remainders
    // 0 and 1 give 0, as 11 and 10 are not single digits.
    const int rest = sum % 11;
    return rest < 2 ? 0 : 11 - rest;
}

bool checkDigitsMatch(QList<int> digits, const QList<int> &first, const QList<int> &second)
{
    const int n = int(digits.size());
    const int v1 = checkDigit(digits, first);
    if (v1 != digits.at(n - 2))
        return false;
    // The second sum includes the first check digit, hence its extra weight.
    return checkDigit(digits, second) == digits.at(n - 1);
}

} // namespace

bool isValidCPF(const QString &cpf)
{
    const QList<int> digits = digitsOf(cpf, 11);
    if (digits.isEmpty())
        return false;
    return checkDigitsMatch(digits, {10, 9, 8, 7, 6, 5, 4, 3, 2}, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2});
}

bool isValidCNPJ(const QString &cnpj)
{
    const QList<int> digits = digitsOf(cnpj, 14);
    if (digits.isEmpty())
        return false;
    return checkDigitsMatch(digits, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2},
                            {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2});
}
