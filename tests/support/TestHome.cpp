/*
 * Points HOME at a temporary folder while the object lives, then puts the earlier value back.
 */
#include "TestHome.h"

#include <QDir>

TestHome::TestHome()
    : m_dir(QDir::tempPath() + "/signer-home-XXXXXX"), m_previousHome(qgetenv("HOME"))
{
    qputenv("HOME", m_dir.path().toUtf8());
}

TestHome::~TestHome()
{
    qputenv("HOME", m_previousHome);
}
