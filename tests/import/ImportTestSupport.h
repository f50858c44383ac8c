#pragma once

#include "FakeUtils.h"

#include <QString>
#include <QVariant>

namespace ImportTestSupport {

// Text of one argument of the last recorded call of an operation.
inline QString argumentOf(const FakeUtils &utils, const QString &operation, int index)
{
    const FakeUtils::Call call = utils.last(operation);
    return index < call.arguments.size() ? call.arguments.at(index).toString() : QString();
}

// Messages of every warning dialog shown, in order.
inline QStringList warningMessages(const FakeUtils &utils)
{
    QStringList messages;
    for (const FakeUtils::Call &call : utils.calls()) {
        if (call.operation == QLatin1String("showWarningDialog"))
            messages.append(call.arguments.value(0).toString());
    }
    return messages;
}

} // namespace ImportTestSupport
