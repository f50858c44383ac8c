/*
 * Setters store and signal only real changes, so QML bindings are not re-evaluated for an equal
 * value.
 */
#include "dialogs/StatusBar.h"

#include <QQmlEngine>

void StatusBar::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
}

void StatusBar::setTheme(Theme theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    emit themeChanged();
}

void StatusBar::registerType()
{
    qmlRegisterType<StatusBar>("StatusBar", 0, 1, "StatusBar");
}
