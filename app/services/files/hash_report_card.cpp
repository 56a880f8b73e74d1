/*
 * Draws a hashed CHD as an SVG document, from top to bottom. svg() moves one running y down the
 * page and hands each row to a Canvas, which collects the markup; the height is known only after
 * the last row, so document() adds the head and background at the end. bannerFor() chooses the
 * colour and wording of the verdict. Canvas inserts text as it is given, so callers must escape it
 * first.
 */
#include "services/files/hash_report_card.h"

#include "services/util/number_text.h"

#include "services/dat/dat_field_text.h"
#include "services/files/hash_report.h"

#include <QFileInfo>

#include <map>

namespace {

constexpr int width = 860;
constexpr int margin = 28;

const char* const style = R"(<style>
.card{fill:#ffffff;stroke:#b4b6bf}
.ink{fill:#1b1b1f}
.muted{fill:#5f6368}
.rule{stroke:#e1e2e8}
.bad{fill:#c62828}
.good{fill:#2e7d32}
.on-banner{fill:#ffffff}
.mono{font-family:'DejaVu Sans Mono',Consolas,'Courier New',monospace}
@media (prefers-color-scheme: dark){
.card{fill:#1f2025;stroke:#5b5e68}
.ink{fill:#e6e6ea}
.muted{fill:#a9acb5}
.rule{stroke:#35373e}
.bad{fill:#ef9a9a}
.good{fill:#a5d6a7}
}
</style>
)";

// The length limit is applied before escaping, so it counts characters of the text and cannot cut
// an entity such as "&amp;" in half.
QString escaped(QStringView text, qsizetype maxLength = 110) {
    return DatFieldText::printable(text, maxLength).toHtmlEscaped();
}

class Canvas {
public:
    void text(int x, int y, const char* classes, int size, const QString& escapedText, bool bold = false,
              const char* anchor = "start") {
        // The text goes in with the last arg() call, together with the anchor. A "%1" in a file
        // name is therefore kept, where a further arg() would take it for a placeholder.
        _body +=
            QStringLiteral("<text x=\"%1\" y=\"%2\" class=\"%3\" font-size=\"%4\"%5 text-anchor=\"%6\">%7</text>\n")
                .arg(x)
                .arg(y)
                .arg(QLatin1String(classes))
                .arg(size)
                .arg(bold ? QStringLiteral(" font-weight=\"bold\"") : QString())
                .arg(QLatin1String(anchor), escapedText);
    }
    void rule(int y) {
        _body += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" class=\"rule\"/>\n")
                     .arg(margin)
                     .arg(y)
                     .arg(width - margin);
    }
    void banner(int y, int height, const char* fill) {
        _body += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"8\" fill=\"%5\"/>\n")
                     .arg(margin)
                     .arg(y)
                     .arg(width - 2 * margin)
                     .arg(height)
                     .arg(QLatin1String(fill));
    }
    QByteArray document(int height, const QString& title) const {
        QString out =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                           "viewBox=\"0 0 %1 %2\" font-family=\"'DejaVu Sans','Segoe UI',Arial,sans-serif\">\n"
                           "<title>%3</title>\n")
                .arg(width)
                .arg(height)
                .arg(title);
        // The style and the body are appended rather than passed through arg(), so a percent sign
        // in them stays as it is.
        out += QLatin1String(style);
        // SVG paints in document order, so the background must come before the body. The stroke of
        // 2 is centred on the edge: starting at 1 with a width of 858, it fills 0 to 860 and is
        // not clipped.
        out += QStringLiteral("<rect class=\"card\" x=\"1\" y=\"1\" width=\"%1\" height=\"%2\" rx=\"14\" "
                              "stroke-width=\"2\"/>\n")
                   .arg(width - 2)
                   .arg(height - 2);
        return (out + _body + QStringLiteral("</svg>\n")).toUtf8();
    }

private:
    QString _body;
};

// The fill is a fixed colour, not a style class, so the banner looks the same in light and dark,
// as does its white text.
struct Banner {
    const char* fill;
    QString headline, detail;
};

Banner bannerFor(const std::optional<DatVerdict>& verdict) {
    // A missing verdict and one with no databases read the same on the card.
    if (!verdict || verdict->databases == 0)
        return {"#6b6e76", QStringLiteral("Not checked"), QStringLiteral("No disc database was set.")};
    const QString where = QLatin1Char('"') + verdict->entry + QStringLiteral("\" in \"") + verdict->database + '"';
    const QString sheet = verdict->sheet == DatVerdict::Sheet::Matches   ? QStringLiteral(", cue matches")
                          : verdict->sheet == DatVerdict::Sheet::Differs ? QStringLiteral(", cue differs")
                                                                         : QString();
    switch (verdict->outcome) {
    case DatVerdict::Outcome::Verified:
        // arg() applies to the literal alone, before the names are joined to it, so a percent sign
        // in an entry name does no harm. Three tracks give "3/3 tracks".
        return {"#2e7d32", QStringLiteral("\u2714 Verified"),
                where + QStringLiteral(": %1/%1 tracks").arg(verdict->tracks) + sheet};
    // The count is out of the tracks of the CHD, not those of the entry: 2 matched of 3 gives "2/3
    // tracks match".
    case DatVerdict::Outcome::Mismatch:
        return {"#c62828", QStringLiteral("\u2716 Verification failed"),
                where + QStringLiteral(": %1/%2 tracks match").arg(verdict->matchedTracks).arg(verdict->tracks) +
                    sheet};
    // Leaves the switch for the return below, which also serves a value that has no case.
    case DatVerdict::Outcome::NoMatch:
        break;
    }
    return {"#e65100", QStringLiteral("! No match"),
            verdict->databases == 1
                ? QStringLiteral("No entry of \"") + verdict->database + QStringLiteral("\" holds this disc.")
                : QStringLiteral("No entry of %1 disc databases holds this disc.").arg(verdict->databases)};
}

} // namespace

QByteArray HashReportCard::svg(const HashReport& report) {
    const QList<HashReport::Track>& tracks = report.tracks;
    // Keyed by track number for the loop below; of two differences for one track, the later wins.
    // The pointers lead into the report, which outlives them.
    std::map<int, const DatVerdict::Difference*> differences;
    if (report.verdict)
        for (const DatVerdict::Difference& d : report.verdict->differences)
            differences[d.track] = &d;

    Canvas canvas;
    const QString name = QFileInfo(report.chdPath).fileName();
    // For text, y is the baseline, not the top edge.
    int y = margin + 22;
    canvas.text(margin, y, "ink", 22, escaped(name, 60), true);
    quint64 total = 0;
    // A track without a size counts as 0, so the total covers only the known sizes.
    for (const HashReport::Track& track : tracks)
        total += track.size.value_or(0);
    QString summary = report.mediaType.value_or(QString());
    // The first dot is left out when there is no media type, so the line then starts with the
    // track count.
    summary += (summary.isEmpty() ? QString() : QStringLiteral(" \u00b7 ")) +
               (tracks.size() == 1 ? QStringLiteral("1 track") : QStringLiteral("%1 tracks").arg(tracks.size())) +
               QStringLiteral(" \u00b7 ") + NumberText::byteCount(total);
    y += 26;
    canvas.text(margin, y, "muted", 14, escaped(summary));
    y += 20;
    canvas.text(margin, y, "muted mono", 11, escaped(report.chdPath, 120));

    const Banner banner = bannerFor(report.verdict);
    // Here y is the banner's top edge. Both text lines are placed from it, and y then moves past
    // the height of 58 and a gap of 12.
    y += 18;
    canvas.banner(y, 58, banner.fill);
    canvas.text(margin + 16, y + 24, "on-banner", 16, escaped(banner.headline), true);
    canvas.text(margin + 16, y + 45, "on-banner", 13, escaped(banner.detail, 100));
    y += 58 + 12;

    for (const HashReport::Track& track : tracks) {
        // A track without a number is shown as "Track 0" and looked up as 0.
        const int number = int(track.number.value_or(0));
        const auto difference = differences.find(number);
        y += 14;
        canvas.rule(y);
        y += 24;
        QString heading = QStringLiteral("Track %1").arg(number);
        if (const QString type = track.type.value_or(QString()); !type.isEmpty())
            heading += QStringLiteral("   ") + type;
        canvas.text(margin, y, "ink", 15, escaped(heading), true);
        if (track.size)
            canvas.text(margin + 300, y, "muted", 13, escaped(NumberText::byteCount(*track.size)));
        if (report.verdict && report.verdict->outcome != DatVerdict::Outcome::NoMatch) {
            // A track beyond the entry's last one differs even when no difference is listed for
            // it: with an entry of 2 tracks, track 3 is marked.
            const bool differs = difference != differences.end() || number > report.verdict->entryTracks;
            canvas.text(width - margin, y, differs ? "bad" : "good", 13,
                        differs ? QStringLiteral("\u2716 differs") : QStringLiteral("\u2714 matches"), true, "end");
        }
        for (const auto& [key, digest] : track.digests) {
            // Skipped before y moves, so an empty digest leaves no gap.
            if (digest.isEmpty())
                continue;
            y += 19;
            canvas.text(margin + 12, y, "muted mono", 12, key.toUpper().toHtmlEscaped());
            canvas.text(margin + 92, y, "ink mono", 12, escaped(digest, 80));
        }
        if (difference != differences.end()) {
            y += 19;
            canvas.text(margin + 12, y, "bad mono", 12, QStringLiteral("expected"));
            canvas.text(margin + 92, y, "bad mono", 12, escaped(difference->second->expected, 90));
        }
    }
    y += 14;
    canvas.rule(y);
    y += 22;
    canvas.text(margin, y, "muted", 11,
                escaped(QStringLiteral("Hashed by Tessaly \u00b7 ") + report.hashedAt.toString(Qt::ISODate)));
    // The last baseline plus 20 below it. Without tracks y ends at 220 and the card is 240 high; a
    // track adds 38, plus 19 for each digest or "expected" line.
    return canvas.document(y + margin - 8, escaped(name));
}
