#include "editor/ScratchText.h"

#include "editor/RichTextBox.h"
#include "editor/rtf/Find.h"
#include "editor/rtf/Rtf.h"

#include <QFile>

// The same reader entry points as the editor's setTextRTF and LoadFile, so the
// plain text is the editor's Text() exactly, but for the editor's piece breaks.
void ScratchText::setTextRTF(const QString& rtf) {
    m_plain = rtf::plainText(rtf);
    m_rtf = rtf;
}

QString ScratchText::TextRTF() const {
    return m_rtf;
}

void ScratchText::setText(const QString& text) {
    m_rtf.clear();
    m_plain = RichTextBox::plainTextOf(text);
}

bool ScratchText::LoadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    m_plain = rtf::plainText(bytes);
    m_rtf = rtf::storedText(bytes);
    return true;
}

int ScratchText::Find(const QString& text, int start, int options) const {
    return rtf::find(m_plain, text, start, options);
}
