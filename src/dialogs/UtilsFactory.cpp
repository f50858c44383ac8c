/*
 * Builds the two dialog objects together on first demand, whether that comes from initializeUtils
 * or from getUtils, and hands the engine to both once it is known. A warning raised by a lower
 * layer takes the same route through getUtils, so it finds a dialog object even before
 * initialization.
 */
#include "dialogs/UtilsFactory.h"

#include "base/UserWarning.h"

#include "dialogs/DesktopPopup.h"
#include "dialogs/DesktopUtils.h"
#include "dialogs/WidgetFileDialogs.h"

#include <QCoreApplication>

namespace {

DesktopUtils *desktopUtils = nullptr;
Utils *plainUtils = nullptr;
Utils *utilsForTesting = nullptr;

void destroyUtils()
{
    // Nulling the pointers lets createUtils start afresh, since it tests desktopUtils alone.
    delete desktopUtils;
    desktopUtils = nullptr;
    delete plainUtils;
    plainUtils = nullptr;
}

void createUtils()
{
    if (desktopUtils)
        return;
    desktopUtils = new DesktopUtils;
    plainUtils = new Utils;
    if (QCoreApplication::instance())
        qAddPostRoutine(destroyUtils);
}

// The layers below speak to the user through this dialog layer.
[[maybe_unused]] const bool warningsShown = [] {
    // The object is looked up at each warning, so one set for testing receives warnings too.
    UserWarning::setPresenter([](const QString &message, const QString &title, bool error) {
        UtilsFactory::getUtils()->showWarningDialog(message, error, title);
    });
    return true;
}();

} // namespace

void UtilsFactory::initializeUtils(QQmlApplicationEngine *engine)
{
    createUtils();
    desktopUtils->setEngine(engine);
    plainUtils->setEngine(engine);
    WidgetFileDialogs::install();
    DesktopPopup::keepFocusOnModalWindows();
}

Utils *UtilsFactory::getUtils()
{
    if (utilsForTesting)
        return utilsForTesting;
    createUtils();
    return desktopUtils;
}

void UtilsFactory::setUtilsForTesting(Utils *utils)
{
    utilsForTesting = utils;
}
