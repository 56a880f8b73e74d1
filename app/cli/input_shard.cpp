/*
 * Decides which inputs fall to one share of a job. take builds a key for each input, hashes it and
 * compares the remainder with its own index; nothing is shared between processes, so they agree
 * only as long as they use the same count and get the same keys.
 */
#include "cli/input_shard.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>

#include <string>
#include <vector>

#include "common/disc_set_names.h"

namespace {

// The title of the disc set the name would belong to, with the name's suffix; the name itself otherwise. The rule is
// the playlists' own, asked about the name and another disc of the same title.
QString withoutDiscNumber(const QString& name) {
    static const QRegularExpression disc(QStringLiteral("\\s*\\(disc\\s+(\\d{1,3})(?:\\s+of\\s+\\d{1,3})?\\)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = disc.match(name);
    if (!match.hasMatch())
        return name;
    QString other = name;
    // The partner only needs another number: disc 1 is paired with disc 2, any other disc with
    // disc 1.
    other.replace(match.capturedStart(), match.capturedLength(),
                  match.captured(1).toInt() == 1 ? QStringLiteral(" (Disc 2)") : QStringLiteral(" (Disc 1)"));
    const std::vector<tessaly::DiscSet> sets = tessaly::discSetsOf({name.toStdString(), other.toStdString()});
    if (sets.empty())
        return name;
    return QString::fromStdString(sets.front().title) + u'.' + QFileInfo(name).suffix();
}

} // namespace

std::optional<InputShard> InputShard::parse(const QString& text) {
    // Nine digits at most, so that toInt cannot overflow.
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,9})/([0-9]{1,9})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const InputShard shard{match.captured(1).toInt(), match.captured(2).toInt()};
    if (shard.index < 1 || shard.index > shard.count)
        return std::nullopt;
    return shard;
}

QString InputShard::key(const QString& input, const QStringList& dropped) {
    QString relative = QFileInfo(input).fileName();
    for (const QString& folder : dropped) {
        // The closing slash keeps the folder /a/b from matching /a/bc/x.chd.
        const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
        if (input.startsWith(prefix)) {
            relative = input.mid(prefix.size());
            break;
        }
    }
    // Without a slash the index is -1: the folder part is empty and the whole text is the name.
    const qsizetype slash = relative.lastIndexOf(u'/');
    return relative.left(slash + 1) + withoutDiscNumber(relative.mid(slash + 1));
}

QStringList InputShard::take(const QStringList& inputs, const QStringList& dropped) const {
    QStringList out;
    for (const QString& input : inputs) {
        const QByteArray digest = QCryptographicHash::hash(key(input, dropped).toUtf8(), QCryptographicHash::Sha256);
        quint64 value = 0;
        // Puts the first eight bytes together with the highest first, whatever the machine's byte
        // order. The cast stops a negative char from setting the upper bits.
        for (int i = 0; i < 8; ++i)
            value = value << 8 | quint8(digest[i]);
        // Shares count from 1: with a count of 3, remainder 0 goes to share 1.
        if (int(value % quint64(count)) == index - 1)
            out << input;
    }
    return out;
}
