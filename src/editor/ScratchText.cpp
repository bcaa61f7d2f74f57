#include "editor/ScratchText.h"

#include "editor/RichTextBox.h"
#include "editor/rtf/Rtf.h"
#include "editor/rtf/Find.h"

#include <QFile>

void ScratchText::load(QByteArray rtf) {
    m_plain = rtf::plainText(rtf);
    m_rtf = std::move(rtf);
}

void ScratchText::setTextRTF(const QString& rtf) {
    load(rtf::rtfBytes(rtf));
}

QString ScratchText::TextRTF() const {
    return rtf::storedText(m_rtf);
}

void ScratchText::setText(const QString& text) {
    m_rtf.clear();
    m_plain = RichTextBox::plainTextOf(text);
}

bool ScratchText::LoadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    load(file.readAll());
    return true;
}

int ScratchText::Find(const QString& text, int start, int options) const {
    return rtf::find(m_plain, text, start, options);
}
