#include "services/inputs/sheet_references.h"

#include "common/name_readings.h"
#include "services/model/file_kind.h"
#include "services/util/local_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// The engine takes no larger sheet; a bigger file of a sheet's name is none.
constexpr qint64 kLargestSheet = 1 << 20;

QString folderKey(const QString& folder) {
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

QStringList readingsOf(std::string_view bytes) {
    QStringList out;
    for (const std::string& text : tessaly::NameReadings::readings(bytes))
        out << QString::fromUtf8(text.data(), qsizetype(text.size()));
    return out;
}

QString nameKey(const QString& folder, const QString& name) {
    return (folder + u'/' + name).toLower();
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Every quoted text and every blank-separated word of every line.
std::vector<std::string> wordsOf(const QByteArray& text) {
    std::vector<std::string> words;
    const std::string_view all(text.constData(), size_t(text.size()));
    size_t at = 0;
    while (at < all.size()) {
        const char c = all[at];
        if (isBlank(c) || c == '\r' || c == '\n') {
            ++at;
        } else if (c == '"' || c == '\'') {
            const size_t end = all.find_first_of(std::string{c, '\r', '\n'}, at + 1);
            const size_t stop = end == std::string_view::npos ? all.size() : end;
            words.emplace_back(all.substr(at + 1, stop - at - 1));
            at = stop + (end != std::string_view::npos && all[end] == c ? 1 : 0);
        } else {
            const size_t start = at;
            while (at < all.size() && !isBlank(all[at]) && all[at] != '\r' && all[at] != '\n')
                ++at;
            words.emplace_back(all.substr(start, at - start));
        }
    }
    return words;
}

} // namespace

void SheetReferences::addFolder(const QString& folder) {
    if (_folders.contains(folderKey(folder)))
        return;
    const FolderListing listing = FolderListing::listOne(folder);
    for (const ListingProblem& problem : listing.problems)
        if (mayHideSheets(problem))
            _unreadable << problem;
    if (listing.folders.empty())
        _folders.insert(folderKey(folder));
    for (const ListedFolder& listed : listing.folders)
        addListed(listed);
}

// An entry that cannot be read matters only when it may be a sheet: a dead mount beside the discs does not.
bool SheetReferences::mayHideSheets(const ListingProblem& problem) {
    if (FileKind::isSheet(problem.path))
        return true;
    if (!problem.failed)
        return false;
    return problem.entries.isEmpty() || std::any_of(problem.entries.cbegin(), problem.entries.cend(),
                                                    [](const QString& entry) { return FileKind::isSheet(entry); });
}

void SheetReferences::addListed(const ListedFolder& folder) {
    const QString key = folderKey(folder.path);
    if (_folders.contains(key))
        return;
    _folders.insert(key);
    const QString prefix = LocalPath::withSeparator(folder.path);
    for (const ListedFolder::File& file : folder.files)
        _files.insert(nameKey(key, file.name), prefix + file.name);
    for (const ListedFolder::File& file : folder.files)
        if (FileKind::isSheet(file.name))
            _readSheet(key, prefix + file.name);
}

void SheetReferences::_readSheet(const QString& folderKey, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        _unreadable << ListingProblem{path, QStringLiteral("cannot be read: ") + file.errorString()};
        return;
    }
    const QByteArray text = file.read(kLargestSheet + 1);
    if (file.error() != QFileDevice::NoError) {
        _unreadable << ListingProblem{path, QStringLiteral("cannot be read: ") + file.errorString()};
        return;
    }
    if (text.size() > kLargestSheet)
        return;
    const int sheet = int(_sheets.size());
    _sheets << path;
    for (std::string word : wordsOf(text)) {
        std::replace(word.begin(), word.end(), '\\', '/');
        const size_t slash = word.rfind('/');
        const std::string_view name = std::string_view(word).substr(slash == std::string::npos ? 0 : slash + 1);
        if (name.empty())
            continue;
        QString folder = folderKey;
        if (slash != std::string::npos) {
            const QString within = readingsOf(std::string_view(word).substr(0, slash)).constFirst();
            folder = QDir::cleanPath(word.front() == '/' ? within : folderKey + u'/' + within);
        }
        for (const QString& reading : readingsOf(name)) {
            _addName(nameKey(folder, reading), sheet);
            if (folder != folderKey) // also as a name beside the sheet: "C:\dumps\x.bin" may mean the x.bin here
                _addName(nameKey(folderKey, reading), sheet);
        }
    }
}

void SheetReferences::_addName(const QString& key, int sheet) {
    QList<int>& sheets = _naming[key];
    if (sheets.isEmpty() || sheets.constLast() != sheet)
        sheets << sheet;
}

QStringList SheetReferences::sheetsNaming(const QString& folder, const std::string& name) const {
    QList<int> found;
    const QString key = folderKey(folder);
    for (const QString& reading : readingsOf(name))
        for (int sheet : _naming.value(nameKey(key, reading)))
            if (!found.contains(sheet))
                found << sheet;
    std::sort(found.begin(), found.end());
    QStringList out;
    for (int sheet : std::as_const(found))
        out << _sheets[sheet];
    return out;
}

QStringList SheetReferences::sheetsNaming(const QString& path) const {
    const QFileInfo info(path);
    return sheetsNaming(info.path(), LocalPath::toFs(info.fileName()).native());
}

std::optional<QString> SheetReferences::firstNaming(const QString& folder, const std::string& name) const {
    const QStringList sheets = sheetsNaming(folder, name);
    return sheets.isEmpty() ? std::nullopt : std::optional<QString>(sheets.constFirst());
}

std::optional<QString> SheetReferences::fileNamed(const QString& folder, const QString& name) const {
    const auto found = _files.constFind(nameKey(folderKey(folder), name));
    return found == _files.constEnd() ? std::nullopt : std::optional<QString>(*found);
}
