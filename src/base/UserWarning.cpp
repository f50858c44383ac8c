#include "base/UserWarning.h"

#include <QDebug>

namespace {

UserWarning::Presenter &presenter()
{
    static UserWarning::Presenter shown;
    return shown;
}

} // namespace

void UserWarning::setPresenter(Presenter presenter)
{
    ::presenter() = std::move(presenter);
}

void UserWarning::show(const QString &message, const QString &title, bool error)
{
    if (presenter())
        presenter()(message, title, error);
    else
        qWarning().noquote() << "Aviso sem camada de diálogos:" << title;
}
