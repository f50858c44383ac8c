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

// Direction marks, embeddings, overrides and isolates: they can show a name
// reversed or make it run into the text beside it.
inline bool isDirectionControl(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x200E || u == 0x200F || u == 0x061C || (u >= 0x202A && u <= 0x202E)
           || (u >= 0x2066 && u <= 0x2069);
}

// A name from a certificate, a link or the server as it is shown: control
// characters, separators and direction controls are left out, white space
// among them becoming one space, so the name stays on one line and reads in
// its own order. For display only: the stored name keeps them.
inline QString shownName(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    bool space = false;
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        const bool hidden = category == QChar::Other_Control || category == QChar::Separator_Line
                            || category == QChar::Separator_Paragraph || isDirectionControl(c);
        if (!hidden) {
            if (space && !shown.isEmpty() && !shown.back().isSpace())
                shown.append(QLatin1Char(' '));
            space = false;
            shown.append(c);
        } else if (c.isSpace()) {
            space = true;
        }
    }
    return shown;
}
