// The chat pane and the chat input on their own.
#include "desktop_fixture.h"

#include "desktop/widgets/chat_input.h"
#include "desktop/widgets/qorsa_rich_edit.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

namespace qorsa::desktop::test {
namespace {

// Checks how the chat pane turns queued lines into formatted text and links, and how the chat
// input hands over what is typed. A pane test appends lines, has them drawn by Flush() or a turn
// of the event loop, then reads the document back, since appending alone draws nothing.
// Fragments() splits a block into runs of equal format, so fonts and colours can be checked piece
// by piece. The sample line below is used as it stands or copied with another text. Each test
// calls App() before building a widget, because Qt needs an application object first.
const lobby::ChatLineFields kLine{
    {1, 240, 255, "Verdana"}, "Ace", {2, 200, 16711680, "Arial"}, "see ftp:files now"};

// Holds copies of a run's text and format, so the result does not depend on the block iterator it
// came from.
struct Fragment {
    QString text;
    QTextCharFormat format;
};

// Qt keeps neighbouring characters of the same format in one fragment, so the size of the result
// tells how often the format changes along the line.
std::vector<Fragment> Fragments(const QTextBlock& block) {
    std::vector<Fragment> out;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        out.push_back({it.fragment().text(), it.fragment().charFormat()});
    }
    return out;
}

TEST(ChatPaneTest, LineDrawsNameAndTextInTheirFontsWithTheLinkUnderlined) {
    App();
    CQORSARichEdit pane;
    pane.AppendLine(kLine);
    // Nothing is drawn before the event loop turns (or a flush).
    EXPECT_EQ(pane.LineCount(), 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(pane.LineCount(), 1);
    EXPECT_EQ(pane.toPlainText(), "Ace: see ftp:files now");

    const auto parts = Fragments(pane.document()->firstBlock());
    // The name with its colon, the text before the link, the link and the text after it: four
    // formats, four runs.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].text, "Ace: ");
    EXPECT_EQ(parts[0].format.fontFamilies().toStringList(), QStringList{"Verdana"});
    // Heights are in twips, twenty to a point: 240 gives 12 points here, and the text's 200 gives
    // 10.
    EXPECT_EQ(parts[0].format.fontPointSize(), 12.0);
    EXPECT_EQ(parts[0].format.fontWeight(), QFont::Bold);
    EXPECT_FALSE(parts[0].format.fontItalic());
    // The low byte of a colour is red: 255 is pure red, while the text's 16711680 (0xFF0000) is
    // pure blue.
    EXPECT_EQ(parts[0].format.foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(parts[1].text, "see ");
    EXPECT_EQ(parts[1].format.fontFamilies().toStringList(), QStringList{"Arial"});
    EXPECT_EQ(parts[1].format.fontPointSize(), 10.0);
    EXPECT_TRUE(parts[1].format.fontItalic());
    EXPECT_EQ(parts[1].format.fontWeight(), QFont::Normal);
    EXPECT_EQ(parts[1].format.foreground().color(), QColor(0, 0, 255));
    EXPECT_FALSE(parts[1].format.fontUnderline());
    EXPECT_EQ(parts[2].text, "ftp:files");
    EXPECT_TRUE(parts[2].format.fontUnderline());
    EXPECT_EQ(parts[2].format.foreground().color(), QColor(0, 0, 255));
    // Only web links open; this one is only underlined.
    EXPECT_FALSE(parts[2].format.isAnchor());
    EXPECT_EQ(parts[3].text, " now");
    EXPECT_FALSE(parts[3].format.fontUnderline());
}

TEST(ChatPaneTest, WithTimesOnEachLineStartsWithTheTimeItArrived) {
    App();
    CQORSARichEdit pane;
    pane.AppendLine(kLine);
    pane.Flush();
    EXPECT_EQ(pane.toPlainText(), "Ace: see ftp:files now") << "off by default";
    pane.SetShowTimes(true);
    const QTime before = QTime::currentTime();
    pane.AppendLine(kLine);
    pane.Flush();
    const QTime after = QTime::currentTime();
    const QString line = pane.document()->lastBlock().text();
    // The arrival's minute, read from the line (the clock may have turned a minute meanwhile).
    const QTime shown = QTime::fromString(line.mid(1, 5), QStringLiteral("HH:mm"));
    ASSERT_TRUE(shown.isValid()) << line.toStdString();
    EXPECT_TRUE(shown.minute() == before.minute() || shown.minute() == after.minute());
    // The line reads like "[14:05] Ace: ...": the bracket is character 0, the time characters 1 to
    // 5, and the rest starts at 6.
    EXPECT_EQ(line.mid(6), "] Ace: see ftp:files now");
    // Greyed like the kept lines, readable on the pane.
    EXPECT_EQ(Fragments(pane.document()->lastBlock()).front().format.foreground().color(),
              pane.HistoryColour());
}

TEST(ChatPaneTest, ServerLineIsBoldInTheComplementOfTheBackground) {
    App();
    CQORSARichEdit pane;
    pane.SetBackground(0x00000080);
    pane.AppendServerLine("Welcome");
    pane.Flush();
    EXPECT_EQ(pane.toPlainText(), ": Welcome");
    const auto parts = Fragments(pane.document()->firstBlock());
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].format.foreground().color(), QColor(0, 0, 0));
    // Each channel is taken from 255: the background 0x80 is red 128, green 0, blue 0, so the text
    // becomes 127, 255, 255.
    EXPECT_EQ(parts[1].format.foreground().color(), QColor(127, 255, 255));
    EXPECT_EQ(parts[1].format.fontWeight(), QFont::Bold);
    EXPECT_EQ(pane.palette().color(QPalette::Base), QColor(128, 0, 0));
}

TEST(ChatPaneTest, LeftClickOnAWebLinkAsksForItRightClickDoesNothing) {
    App();
    CQORSARichEdit pane;
    pane.resize(400, 200);
    pane.show();
    lobby::ChatLineFields line = kLine;
    line.Text = "look at www.qorsa.net/news please";
    pane.AppendLine(line);
    pane.Flush();
    QSignalSpy spy(&pane, &CQORSARichEdit::linkActivated);
    QTextCursor at(pane.document());
    // With a single line in the pane, an index into the plain text is also a cursor position in
    // the document.
    at.setPosition(static_cast<int>(pane.toPlainText().indexOf("qorsa")));
    // cursorRect() answers in viewport coordinates, so the clicks go to the viewport and not to
    // the pane itself.
    const QPoint point = pane.cursorRect(at).center();
    QTest::mouseClick(pane.viewport(), Qt::RightButton, {}, point);
    EXPECT_EQ(spy.count(), 0);
    QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, point);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "http://www.qorsa.net/news");
    EXPECT_EQ(pane.contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_TRUE(pane.isReadOnly());
}

TEST(ChatPaneTest, EnterOnALinkOpensItFromTheKeyboard) {
    App();
    CQORSARichEdit pane;
    pane.show();
    lobby::ChatLineFields line = kLine;
    line.Text = "go https://qorsa.net now";
    pane.AppendLine(line);
    pane.Flush();
    QSignalSpy spy(&pane, &CQORSARichEdit::linkActivated);
    QTextCursor caret(pane.document());
    // First the caret stands in the word after the link, where Enter must ask for nothing.
    caret.setPosition(static_cast<int>(pane.toPlainText().indexOf("now")));
    pane.setTextCursor(caret);
    QTest::keyClick(&pane, Qt::Key_Return);
    EXPECT_EQ(spy.count(), 0);
    // Here the caret is just before the link's first letter, a spot that already counts as on the
    // link.
    caret.setPosition(static_cast<int>(pane.toPlainText().indexOf("https")));
    pane.setTextCursor(caret);
    QTest::keyClick(&pane, Qt::Key_Return);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "https://qorsa.net");
}

TEST(ChatPaneTest, HistoryKeepsTheNewestLinesInOneFlush) {
    App();
    CQORSARichEdit pane;
    pane.SetMaxLines(100);
    lobby::ChatLineFields line = kLine;
    for (int i = 0; i < 250; ++i) {
        line.Text = "line " + std::to_string(i);
        pane.AppendLine(line);
        // Flushing at 0, 30, 60 and so on up to 240 mixes trimming of drawn lines with lines still
        // waiting; the last nine wait for the flush after the loop.
        if (i % 30 == 0) {
            pane.Flush();
        }
    }
    pane.Flush();
    // The pane may run up to ten lines over its limit between trims, so the count is checked as a
    // range.
    EXPECT_GE(pane.LineCount(), 100);
    EXPECT_LE(pane.LineCount(), 110);
    EXPECT_EQ(pane.document()->blockCount(), pane.LineCount());
    EXPECT_EQ(pane.document()->lastBlock().text(), "Ace: line 249");
    const int first = 250 - pane.LineCount();
    EXPECT_EQ(pane.document()->firstBlock().text(), QString("Ace: line %1").arg(first));
    // A burst longer than the pane holds keeps exactly its newest lines.
    for (int i = 0; i < 300; ++i) {
        line.Text = "burst " + std::to_string(i);
        pane.AppendLine(line);
    }
    pane.Flush();
    // All 300 lines wait for one flush, so the result is exact: 200 to 299 stay and nothing of the
    // earlier run is left.
    EXPECT_EQ(pane.LineCount(), 100);
    EXPECT_EQ(pane.document()->blockCount(), 100);
    EXPECT_EQ(pane.document()->firstBlock().text(), "Ace: burst 200");
}

TEST(ChatInputTest, EnterSendsTheWholeTextAndEmptiesTheBox) {
    App();
    std::vector<std::string> sent;
    CChatInput input([&](const std::string& typed) { sent.push_back(typed); });
    input.show();
    input.setFocus();
    QTest::keyClicks(&input, "hi; there");
    QTest::keyClick(&input, Qt::Key_Return);
    QTest::keyClick(&input, Qt::Key_Enter);
    // Return and the keypad's Enter both send. The second press finds an empty box and still calls
    // back with an empty string, so the receiver must cope with one.
    EXPECT_EQ(sent, (std::vector<std::string>{"hi; there", ""}));
    EXPECT_EQ(input.toPlainText(), "");
}

TEST(ChatInputTest, TypingTakesTheTextFormatAndTheSwitches) {
    App();
    CChatInput input([](const std::string&) {});
    chat::ChatFormat format;
    format.face = "Courier New";
    // 280 twips are 14 points, and the colour below has just its middle byte set, which is green.
    format.heightTwips = 280;
    format.colour = 0x0000FF00;
    input.SetTextFormat(format);
    // The switches act on what is typed next: "b" is typed with bold on, then bold goes off and
    // italic on before "i", and "b" must stay as it was.
    input.ToggleBold();
    input.show();
    QTest::keyClicks(&input, "b");
    input.ToggleBold();
    input.ToggleItalic();
    QTest::keyClicks(&input, "i");
    QTextCursor c(input.document());
    // A cursor reports the format of the character before it, so position 1 reads "b" and position
    // 2 reads "i".
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    EXPECT_FALSE(c.charFormat().fontItalic());
    EXPECT_EQ(c.charFormat().fontPointSize(), 14.0);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(0, 255, 0));
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Normal);
    EXPECT_TRUE(c.charFormat().fontItalic());
}

} // namespace
} // namespace qorsa::desktop::test
