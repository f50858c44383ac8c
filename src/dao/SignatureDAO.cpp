/*
 * Stamps a new history entry with the current time and leaves id at 0.
 */
#include "dao/SignatureDAO.h"

#include "base/Clock.h"

SignatureDAO::SignatureDAO(QString company, QString file_type, QString details)
    : file_type(std::move(file_type)),
      company(std::move(company)),
      details(std::move(details)),
      sign_date(Clock::currentDateTime())
{
}
