// Long paragraphs shown in pieces (see Rtf.h).

#include "editor/rtf/Rtf.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

namespace rtf {

namespace {

// Where a paragraph's text is cut: in the second half of each stretch of kPieceLength
// characters, after the last sentence's end (a space after a full stop, question or exclamation
// mark), where the line the cut ends looks least out of place; else after the last space; else
// at the stretch's end (never between the two halves of a surrogate pair).
std::vector<int> cutsOf(const QString& text) {
    const auto space = [&text](int at) { return text.at(at) == u' ' || text.at(at) == u'\t'; };
    const auto sentenceEnd = [&](int at) {
        return space(at) && at > 0 &&
               (text.at(at - 1) == u'.' || text.at(at - 1) == u'?' || text.at(at - 1) == u'!');
    };
    // The place after the last character of [from, to) that `wanted` takes, or -1.
    const auto after = [](int from, int to, const auto& wanted) {
        for (int at = to - 1; at >= from; --at) {
            if (wanted(at))
                return at + 1;
        }
        return -1;
    };
    std::vector<int> cuts;
    int start = 0;
    while (text.size() - start > kPieceLength) {
        const int half = start + kPieceLength / 2;
        const int end = start + kPieceLength;
        int cut = after(half, end, sentenceEnd);
        if (cut < 0)
            cut = after(half, end, space);
        if (cut < 0)
            cut = text.at(end - 1).isHighSurrogate() ? end - 1 : end;
        cuts.push_back(cut);
        start = cut;
    }
    return cuts;
}

bool cuttable(const QTextBlock& block) {
    return block.length() - 1 > kPieceLength && !block.textList() &&
           !block.blockFormat().hasProperty(NoteBlock) && !QTextCursor(block).currentTable();
}

} // namespace

int cutIntoPieces(QTextDocument& doc, int from, int to) {
    if (to < 0)
        to = doc.characterCount();
    int made = 0;
    QTextCursor cursor(&doc);
    // In one edit block: the cursor neither places itself nor has the paragraph laid out again
    // after every cut.
    cursor.beginEditBlock();
    for (QTextBlock block = doc.findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        if (!cuttable(block))
            continue;
        const std::vector<int> cuts = cutsOf(block.text());
        const int start = block.position();
        const QTextBlockFormat format = block.blockFormat();
        // From the last cut back: the places before a cut stay where they were.
        for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
            cursor.setPosition(start + *it);
            QTextCharFormat separator = cursor.charFormat();
            separator.setProperty(PieceBreak, true);
            cursor.insertBlock(format, separator);
            ++made;
        }
        // On after the last piece.
        block = doc.findBlock(start);
        for (std::size_t i = 0; i < cuts.size(); ++i)
            block = block.next();
    }
    cursor.endEditBlock();
    return made;
}

bool continuesInNext(const QTextBlock& block) {
    const QTextBlock next = block.next();
    if (!next.isValid() || !next.charFormat().boolProperty(PieceBreak))
        return false;
    // Text typed right after a piece break can carry its format; a separator typed after that
    // text took the format over, and is the user's paragraph end.
    if (block.length() > 1) {
        auto last = block.end();
        --last;
        if (last.fragment().charFormat().boolProperty(PieceBreak))
            return false;
    }
    return true;
}

} // namespace rtf
