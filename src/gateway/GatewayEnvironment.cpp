/*
 * Answers the sessions' questions with the real clock, application state and network client, while
 * the certificate choice comes from a factory registered at run time.
 */
#include "gateway/GatewayEnvironment.h"

#include "base/Clock.h"
#include "webclient/OzmClient.h"

#include <QGuiApplication>

GatewayEnvironment::~GatewayEnvironment() = default;

QUrl GatewayEnvironment::resolve(const QUrl &gateway) const
{
    return gateway;
}

GatewayCertificateChoice *GatewayEnvironment::createChoice(QObject *parent) const
{
    return s_choiceFactory ? s_choiceFactory(parent) : nullptr;
}

QDateTime GatewayEnvironment::now() const
{
    return Clock::currentDateTime();
}

bool GatewayEnvironment::applicationActive() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool GatewayEnvironment::allowsPlainTransport() const
{
    return false;
}

void GatewayEnvironment::fetchNotifications(QObject *owner) const
{
    auto *client = new OzmClient(QString(), owner);
    client->getNotification();
}

GatewayEnvironment *GatewayEnvironment::standard()
{
    // Created on first use and shared; callers must not delete it.
    static GatewayEnvironment environment;
    return &environment;
}

void GatewayEnvironment::setChoiceFactory(ChoiceFactory factory)
{
    // The factory is static: it serves every environment that keeps the default createChoice, and
    // a later registration replaces it.
    s_choiceFactory = std::move(factory);
}
