#pragma once

#include <QString>

// Check digits of the Brazilian person (CPF) and company (CNPJ) identifiers.
bool isValidCPF(const QString &cpf);
bool isValidCNPJ(const QString &cnpj);
