#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh, empty HOME for one test: the signer home, the database and the logs
// all land below it. The previous HOME is restored when the object goes away.
class TestHome
{
public:
    TestHome();
    ~TestHome();

    QString path() const { return m_dir.path(); }
    bool isValid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previousHome;
};
