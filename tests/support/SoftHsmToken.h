#pragma once

#include <QString>
#include <QTemporaryDir>

class TestIdentity;

// A SoftHSM2 token made for one test process: its own softhsm2.conf and token
// folder (SOFTHSM2_CONF is set for the whole process), one initialised token
// holding the identity's key and certificate under id 01. SoftHSM2 also shows
// one more slot with an uninitialised token.
class SoftHsmToken
{
public:
    explicit SoftHsmToken(const QString &modulePath);

    // Empty on success, else what failed.
    QString create(const TestIdentity &identity, const QString &label = QStringLiteral("A3TEST"),
                   const QString &pin = QStringLiteral("1234"));
    // Another initialised token without objects.
    QString addEmptyToken(const QString &label, const QString &pin);
    // Removes the token with that serial, as pulling a card out would.
    QString deleteToken(const QString &serial);

    QString modulePath() const { return m_modulePath; }
    QString folder() const { return m_dir.path(); }
    QString label() const { return m_label; }
    QString pin() const { return m_pin; }
    static QString soPin() { return QStringLiteral("5678"); }

private:
    QString run(const QString &program, const QStringList &arguments) const;

    QTemporaryDir m_dir;
    QString m_modulePath;
    QString m_label;
    QString m_pin;
};
