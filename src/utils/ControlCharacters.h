#pragma once

#include <QString>

// Whether text holds a control character (C0, DEL, C1) or a line or paragraph
// separator. Text from a link with one of these is refused before any use:
// it could end a request header or forge a log line.
inline bool hasControlCharacters(const QString &text)
{
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            return true;
    }
    return false;
}
