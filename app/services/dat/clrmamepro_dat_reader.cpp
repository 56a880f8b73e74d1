/*
 * Parses a DAT text in a single pass and adds its entries to a DatIndex. Tokenizer cuts the text
 * into tokens on demand, and Parser takes them block by block: pairs() walks a block and hands
 * keys and values to the callbacks of the header, game or rom reader. A game is collected locally
 * and enters the index only when its block has closed, so a syntax flaw leaves no partial entry.
 * Syntax flaws stop the reading, while the first bad field value is only noted.
 */
#include "services/dat/clrmamepro_dat_reader.h"

#include "services/dat/dat_field_text.h"
#include "services/dat/dat_index.h"

#include <vector>

namespace {

// `text` is a view into the input, so a token is usable only while that input lives. It is filled
// for Word and Quoted and empty for the other kinds; `line` counts from 1.
struct Token {
    enum Kind { End, Open, Close, Word, Quoted, Unterminated } kind = End;
    QByteArrayView text;
    qint64 line = 0;
};

// Splits the text into parentheses, bare words and double-quoted texts (which end at their line).
class Tokenizer {
public:
    explicit Tokenizer(QByteArrayView text) : _text(text) {}

    // Returns the next token and moves past it. At the end of the text the position stays put, so
    // further calls keep returning End.
    Token next() {
        // Counting newlines here is enough: a word stops at white space and a quoted text stops
        // before a newline, so no token contains one.
        while (_pos < _text.size() && isSpace(_text[_pos]))
            if (_text[_pos++] == '\n')
                ++_line;
        if (_pos >= _text.size())
            return {Token::End, {}, _line};
        const char c = _text[_pos];
        if (c == '(' || c == ')') {
            ++_pos;
            return {c == '(' ? Token::Open : Token::Close, {}, _line};
        }
        if (c == '"') {
            const qsizetype start = ++_pos;
            while (_pos < _text.size() && _text[_pos] != '"' && _text[_pos] != '\n')
                ++_pos;
            // There is no escape character: the first quote closes the text, even after a
            // backslash.
            if (_pos >= _text.size() || _text[_pos] != '"')
                return {Token::Unterminated, {}, _line};
            // The length is taken before the increment steps over the closing quote. For "ab" at
            // position 0, start is 1 and _pos is 3, which gives length 2 and leaves _pos at 4.
            return {Token::Quoted, _text.sliced(start, _pos++ - start), _line};
        }
        // The word has at least one character, since white space, parentheses and quotes were
        // handled above. It also ends at a parenthesis or quote, so name(x) gives four tokens
        // without any spaces.
        const qsizetype start = _pos;
        while (_pos < _text.size() && !isSpace(_text[_pos]) && _text[_pos] != '(' && _text[_pos] != ')' &&
               _text[_pos] != '"')
            ++_pos;
        return {Token::Word, _text.sliced(start, _pos - start), _line};
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    QByteArrayView _text;
    qsizetype _pos = 0;
    qint64 _line = 1;
};

// Reads blocks of key-value pairs; a value is a word, a quoted text or a nested block.
class Parser {
public:
    Parser(QByteArrayView text, DatIndex& index) : _tokens(text), _index(index) {}

    // False after a syntax flaw, which _problem then holds.
    bool topLevelBlock(bool& more) {
        // Between blocks is the one place where the end of the text is no flaw; inside a block it
        // is reported by fail().
        const Token name = _tokens.next();
        if (name.kind == Token::End) {
            more = false;
            return true;
        }
        if (name.kind != Token::Word)
            return fail(name, "a block name was expected");
        const Token open = _tokens.next();
        if (open.kind != Token::Open)
            return fail(open, "\"(\" was expected after \"" +
                                  DatFieldText::printable(QString::fromUtf8(name.text), 40) + "\"");
        // Names are compared exactly, including case; an unknown one is skipped as a whole block.
        if (name.text == "clrmamepro")
            return headerBlock(open.line);
        if (name.text == "game" || name.text == "machine")
            return gameBlock(open.line);
        return skipBlock(open.line);
    }

    // The first bad field value of the text. read() returns it only when no syntax flaw stopped
    // the parse.
    std::optional<DatProblem> fieldProblem;
    DatProblem problem;
    QString headerName, headerVersion, headerDate;

private:
    // A flaw at a token; one that ends the file inside a block is reported where that block opened.
    bool fail(const Token& at, const QString& reason, qint64 openedAt = 0) {
        // The kind of token is checked before `reason` is used, so skipBlock(), which calls this
        // only for an unclosed quote or the end of the text, can pass an empty reason.
        if (at.kind == Token::Unterminated)
            problem = {at.line, QStringLiteral("a quoted text is not closed on its line"), true};
        else if (at.kind == Token::End && openedAt > 0)
            problem = {openedAt, QStringLiteral("the block opened here is not closed"), true};
        else
            problem = {at.line, reason, true};
        return false;
    }

    // Reads `key value` pairs up to the closing parenthesis; `onPair` gets each key and its word or quoted value,
    // `onBlock` each key followed by a block (and reads that block, returning false on a flaw).
    template <typename OnPair, typename OnBlock> bool pairs(qint64 openedAt, OnPair onPair, OnBlock onBlock) {
        // The opening parenthesis must already be consumed, and the loop consumes the matching
        // closing one. A key that occurs twice reaches the callback twice, so with the callbacks
        // below the last value wins.
        for (;;) {
            const Token key = _tokens.next();
            if (key.kind == Token::Close)
                return true;
            if (key.kind != Token::Word)
                return fail(key, QStringLiteral("a key was expected in the block opened on line %1").arg(openedAt),
                            openedAt);
            const Token value = _tokens.next();
            if (value.kind == Token::Open) {
                // onBlock must read up to and including the nested block's closing parenthesis, or
                // this loop would take the rest of that block for its own pairs.
                if (!onBlock(key.text, value.line))
                    return false;
            } else if (value.kind == Token::Word || value.kind == Token::Quoted) {
                onPair(key.text, value);
            } else {
                return fail(value,
                            "a value was expected after \"" + DatFieldText::printable(QString::fromUtf8(key.text), 40) +
                                "\"",
                            openedAt);
            }
        }
    }

    bool skipBlock(qint64 openedAt) {
        // Starts at 1 for the parenthesis the caller consumed. In ( a ( b ) ) the depth goes 1, 2,
        // 1, 0. Counting instead of recursing keeps the call stack flat however deep the input
        // nests.
        for (int depth = 1; depth > 0;) {
            const Token token = _tokens.next();
            if (token.kind == Token::Open)
                ++depth;
            else if (token.kind == Token::Close)
                --depth;
            else if (token.kind == Token::End || token.kind == Token::Unterminated)
                return fail(token, {}, openedAt);
        }
        return true;
    }

    // Values are kept in the parser until read() passes them on; a second header block overwrites
    // just the fields it states.
    bool headerBlock(qint64 openedAt) {
        return pairs(
            openedAt,
            [this](QByteArrayView key, const Token& value) {
                if (key == "name")
                    headerName = QString::fromUtf8(value.text);
                else if (key == "version")
                    headerVersion = QString::fromUtf8(value.text);
                else if (key == "date")
                    headerDate = QString::fromUtf8(value.text);
            },
            [this](QByteArrayView, qint64 at) { return skipBlock(at); });
    }

    bool gameBlock(qint64 openedAt) {
        // Held back until the block closes: the name may come after the rom blocks, but addRom()
        // needs it to shorten the rom names, and a flaw must leave the index untouched.
        QString name;
        std::vector<DatIndex::Digests> digests;
        std::vector<QString> romNames;
        const bool closed = pairs(
            openedAt,
            [&name](QByteArrayView key, const Token& value) {
                if (key == "name")
                    name = QString::fromUtf8(value.text);
            },
            [&](QByteArrayView key, qint64 at) {
                if (key != "rom")
                    return skipBlock(at);
                // Both vectors grow together, so an index means the same rom in each. The
                // references stay valid because romBlock() adds to neither vector.
                return romBlock(at, romNames.emplace_back(), digests.emplace_back());
            });
        if (!closed)
            return false;
        _index.beginGame(name);
        for (size_t i = 0; i < romNames.size(); ++i)
            _index.addRom(romNames[i], digests[i]);
        _index.endGame();
        return true;
    }

    // Fills `name` and `digests` for one rom. A bad field value does not make this return false;
    // only a syntax flaw does.
    bool romBlock(qint64 openedAt, QString& name, DatIndex::Digests& digests) {
        QString size, crc32, sha1;
        const bool closed = pairs(
            openedAt,
            [&](QByteArrayView key, const Token& value) {
                if (key == "name")
                    name = QString::fromUtf8(value.text);
                else if (key == "size")
                    size = QString::fromLatin1(value.text);
                else if (key == "crc")
                    crc32 = QString::fromLatin1(value.text);
                else if (key == "sha1")
                    sha1 = QString::fromLatin1(value.text);
            },
            [this](QByteArrayView, qint64 at) { return skipBlock(at); });
        // Fields may come in any order, so they are parsed after the block. This runs after a
        // syntax flaw too, but read() then returns that flaw and not the field's.
        const QString flaw = DatFieldText::parse(size, crc32, sha1, digests);
        if (!flaw.isEmpty() && !fieldProblem)
            fieldProblem = DatProblem{openedAt, flaw};
        return closed;
    }

    Tokenizer _tokens;
    DatIndex& _index;
};

} // namespace

std::optional<DatProblem> ClrMameProDatReader::read(QByteArrayView text, DatIndex& index,
                                                    const DatCancelCheck& cancelled) {
    // A UTF-8 byte order mark is not white space here, so it would become part of the first
    // block's name and a header block would be skipped as unknown.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    Parser parser(text, index);
    bool ok = true;
    for (bool more = true; more && ok;) {
        ok = parser.topLevelBlock(more);
        // Asked once after each top-level block. Without a flaw, a cancelled read returns the same
        // as a complete one, so the caller has to consult its own check to tell them apart.
        if (cancelled && cancelled())
            break;
    }
    // Runs after a flaw or a cancel as well, with the header fields read so far. The index must
    // already have a database.
    index.setDatabaseHeader(parser.headerName, parser.headerVersion, parser.headerDate);
    if (!ok)
        return parser.problem;
    return parser.fieldProblem;
}
