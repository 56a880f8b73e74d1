/*
 * Streams an XML datafile into the index's last database, one token at a time. Start tags open an
 * entry, add its files or collect header fields; end tags complete the entry. The index itself
 * tells whether an entry is open, and this decides which elements count. The header is handed over
 * once, after the loop.
 */
#include "services/dat/logiqx_dat_reader.h"

#include "services/dat/dat_field_text.h"
#include "services/dat/dat_index.h"

#include <QXmlStreamReader>

namespace {

bool isEntry(QStringView element) {
    return element == u"game" || element == u"machine";
}

} // namespace

std::optional<DatProblem> LogiqxDatReader::read(QIODevice& device, DatIndex& index, const DatCancelCheck& cancelled) {
    QXmlStreamReader xml(&device);
    // Prefixes are not resolved, so an undeclared one does not end the read.
    xml.setNamespaceProcessing(false);
    std::optional<DatProblem> problem;
    QString headerName, headerVersion, headerDate;
    bool rootSeen = false, inHeader = false;
    quint32 entriesRead = 0;

    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView element = xml.name();
            if (!rootSeen) {
                rootSeen = true;
                if (element != u"datafile") {
                    // The raised error is picked up by hasError() after the loop and returned as a
                    // stop.
                    xml.raiseError(QStringLiteral("the root element is <%1>, not <datafile>")
                                       .arg(DatFieldText::printable(element, 40)));
                    break;
                }
            } else if (element == u"header" && !index.gameOpen()) {
                inHeader = true;
            } else if (inHeader && (element == u"name" || element == u"version" || element == u"date")) {
                QString& field = element == u"name" ? headerName : element == u"version" ? headerVersion : headerDate;
                // This also consumes the field's end tag. A field that occurs again overwrites the
                // earlier value.
                field = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            } else if (isEntry(element) && !index.gameOpen()) {
                index.beginGame(xml.attributes().value(QLatin1String("name")));
            } else if (element == u"rom" && index.gameOpen()) {
                const QXmlStreamAttributes attributes = xml.attributes();
                // These views point at text held by the XML reader, so they must be used before it
                // moves to the next token. An absent attribute leaves its view empty.
                QStringView name, size, crc32, sha1;
                for (const QXmlStreamAttribute& attribute : attributes) {
                    const QStringView key = attribute.name();
                    if (key == u"name")
                        name = attribute.value();
                    else if (key == u"size")
                        size = attribute.value();
                    else if (key == u"crc")
                        crc32 = attribute.value();
                    else if (key == u"sha1")
                        sha1 = attribute.value();
                }
                DatIndex::Digests digests;
                const QString flaw = DatFieldText::parse(size, crc32, sha1, digests);
                // Only the first flaw is kept. The file is added even so, since tracks are matched
                // by their place in the entry and a gap would shift those after it.
                if (!flaw.isEmpty() && !problem)
                    problem = DatProblem{xml.lineNumber(), flaw};
                index.addRom(name, digests);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringView element = xml.name();
            if (element == u"header") {
                inHeader = false;
            } else if (isEntry(element) && index.gameOpen()) {
                index.endGame();
                // The check comes after endGame(), so a cancelled read leaves no half-read entry.
                // It raises no error either: the result looks like that of an ordinary end, and
                // the caller must know that it cancelled.
                if (++entriesRead % 4096 == 0 && cancelled && cancelled())
                    break;
            }
        }
    }
    // Set before the error check, so a read that stops early still leaves the header fields it had
    // seen.
    index.setDatabaseHeader(headerName, headerVersion, headerDate);
    if (xml.hasError()) {
        index.discardGame();
        // A stop is returned in place of a bad value noted earlier. LogiqxFileReader relies on
        // `stopped` to give up its halves.
        return DatProblem{xml.lineNumber(), xml.errorString(), true};
    }
    index.discardGame();
    if (!rootSeen)
        return DatProblem{xml.lineNumber(), QStringLiteral("no <datafile> element"), true};
    return problem;
}
