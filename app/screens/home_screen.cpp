#include "screens/home_screen.h"

#include "screens/navigator.h"
#include "services/log_file_writer.h"
#include "services/operation_handler.h"
#include "services/settings_manager.h"
#include "services/white_space.h"
#include "theme/widget_styles.h"
#include "widgets/drop_icon_button.h"
#include "widgets/material_icons.h"
#include "widgets/modal_alert.h"
#include "widgets/output_display.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <filesystem>
#include <limits>
#include <system_error>

namespace {

namespace fs = std::filesystem;

struct ButtonSpec {
    ChdOperation operation;
    const char* assetPath;
};

const ButtonSpec kButtons[] = {
    {ChdOperation::read, "assets/CHD read Icon1.png"},
    {ChdOperation::compress, "assets/CHDcomp Icon1.png"},
    {ChdOperation::extract, "assets/Marlow-Title.png"},
    {ChdOperation::hash, "assets/CHD hash Icon1.png"},
};

fs::path toFsPath(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}
QString fromFsPath(const fs::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

QString withSeparator(const QString& folder) {
    return folder.endsWith(u'/') || folder.endsWith(QDir::separator()) ? folder : folder + QDir::separator();
}

// Appends the files below `folder` in listing order; links are neither taken nor followed.
// Stops at the first folder that cannot be read.
void appendFilesBelow(const QString& folder, QStringList& out) {
    std::error_code error;
    fs::recursive_directory_iterator it(toFsPath(folder), fs::directory_options::none, error);
    const QString prefix = withSeparator(folder);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        if (error)
            return;
        if (fs::is_regular_file(status))
            out.append(prefix + fromFsPath(it->path().lexically_relative(toFsPath(folder))));
    }
}

// Strict UTF-8: a sheet in a single-byte code page is not read at all.
std::optional<QString> readUtf8(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(file.readAll());
    if (decoder.hasError() || file.error() != QFile::NoError)
        return std::nullopt;
    return text;
}

bool isBoundaryBefore(QChar c) {
    return c == u'"' || c == u'\'' || c == u'/' || c == u'\\' || c.isSpace();
}
bool isBoundaryAfter(QChar c) {
    return c == u'"' || c == u'\'' || c.isSpace();
}

// The name counts only where it stands whole, so "game.bin" is not found in "othergame.bin".
bool mentionsWhole(const QString& line, const QString& name) {
    for (qsizetype at = line.indexOf(name); at >= 0; at = line.indexOf(name, at + 1)) {
        const qsizetype end = at + name.size();
        if ((at == 0 || isBoundaryBefore(line[at - 1])) && (end == line.size() || isBoundaryAfter(line[end])))
            return true;
    }
    return false;
}

} // namespace

HomeScreen::HomeScreen(QWidget* parent) : HomeScreen(std::make_unique<OperationHandler>(), parent) {}

HomeScreen::HomeScreen(std::unique_ptr<OperationHandler> handler, QWidget* parent)
    : QWidget(parent), _handler(std::move(handler)) {
    setObjectName(QStringLiteral("HomeScreen"));
    setAccessibleName(QStringLiteral("Home"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Top bar: no title, Settings and Close at its right end.
    auto* bar = new QWidget;
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 4, 8, 4);
    barLayout->addStretch(1);
    auto makeAction = [bar, barLayout](MaterialIcon glyph, const QString& name) {
        auto* button = new QToolButton(bar);
        button->setIcon(MaterialIcons::icon(glyph, QPalette::WindowText));
        button->setIconSize(QSize(24, 24));
        button->setToolTip(name);
        button->setAccessibleName(name);
        button->setAutoRaise(true);
        barLayout->addWidget(button);
        return button;
    };
    connect(makeAction(MaterialIcon::settings, QStringLiteral("Settings")), &QToolButton::clicked, this,
            &HomeScreen::_openSettings);
    connect(makeAction(MaterialIcon::close, QStringLiteral("Close")), &QToolButton::clicked, this, [this] {
        requestClose([this](bool close) {
            if (close)
                emit exitRequested();
        });
    });
    layout->addWidget(bar);

    // The button area: four buttons side by side, sized from the width, then the two hints.
    _buttonArea = new QWidget;
    auto* area = new QVBoxLayout(_buttonArea);
    area->setContentsMargins(0, 16, 0, 16);
    area->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch(1);
    for (const ButtonSpec& spec : kButtons) {
        auto* button =
            new DropIconButton(QString::fromUtf8(spec.assetPath), spec.operation,
                               [this](ChdOperation op, const QStringList& paths) { _onFilesDropped(op, paths); });
        _buttons.append(button);
        row->addWidget(button);
    }
    row->addStretch(1);
    area->addLayout(row);
    for (const char* hint : {"Comp: Max compression. Slow.", "Lite: Fast."}) {
        auto* label = new QLabel(QString::fromUtf8(hint));
        label->setAlignment(Qt::AlignHCenter);
        WidgetStyles::setTextStyle(label, WidgetStyles::Text::Hint);
        area->addWidget(label);
    }
    layout->addWidget(_buttonArea);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    layout->addWidget(divider);

    _output = new OutputDisplay;
    layout->addWidget(_output, 1);
    _layoutButtons();
    _refresh();
}

HomeScreen::~HomeScreen() {
    // The log file goes with the screen; a job still running finds the screen gone and changes nothing.
    if (_logSink) {
        const QString path = _logSink->path();
        _logSink.reset();
        QFile::remove(path);
    }
}

double HomeScreen::buttonSizeFor(double width) {
    return std::clamp((width - 2.0) / 4.0, 120.0, 480.0);
}

DropIconButton* HomeScreen::dropButton(ChdOperation operation) const {
    return _buttons.at(int(operation));
}

void HomeScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _layoutButtons();
}

void HomeScreen::_layoutButtons() {
    const double size = buttonSizeFor(width());
    for (DropIconButton* button : _buttons)
        button->setButtonSize(size);
}

void HomeScreen::_refresh() {
    for (DropIconButton* button : _buttons)
        button->setBusy(_isRunning);
    _output->setInputs(
        &_lines, _progress, _isRunning, [this] { _onCancel(); }, _logFile);
}

void HomeScreen::_openSettings() {
    if (Navigator* navigator = Navigator::of(this))
        navigator->pushNamed(QStringLiteral("/settings"));
}

// ---- Input collection ----

QStringList HomeScreen::_expandInputPaths(const QStringList& paths) {
    QStringList result;
    for (const QString& dropped : paths) {
        const QString path = trimWhiteSpace(dropped);
        if (path.isEmpty())
            continue;
        const QFileInfo info(path); // follows links: a link dropped directly counts as what it points to
        if (info.isFile())
            result.append(path);
        else if (info.isDir())
            appendFilesBelow(path, result);
    }
    result.removeDuplicates();
    return result;
}

QStringList HomeScreen::_normalizeInputsForOperation(ChdOperation operation, const QStringList& paths) {
    if (operation != ChdOperation::compress)
        return paths;
    QStringList result;
    for (const QString& path : paths) {
        QString input = path;
        if (path.toLower().endsWith(QLatin1String(".bin")))
            input = _findReferencingSheet(path).value_or(path);
        if (!result.contains(input))
            result.append(input);
    }
    return result;
}

std::optional<QString> HomeScreen::_findReferencingSheet(const QString& binPath) {
    const qsizetype slash = std::max(binPath.lastIndexOf(u'/'), binPath.lastIndexOf(QDir::separator()));
    const QString name = binPath.mid(slash + 1).toLower();
    const QString folder = QFileInfo(binPath).path();

    std::error_code error;
    fs::directory_iterator it(toFsPath(folder), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        if (error)
            return std::nullopt;
        const QString fileName = fromFsPath(it->path().filename());
        const QString lower = fileName.toLower();
        if (!fs::is_regular_file(status) ||
            !(lower.endsWith(QLatin1String(".cue")) || lower.endsWith(QLatin1String(".gdi"))))
            continue;
        const QString sheet = withSeparator(folder) + fileName;
        const std::optional<QString> text = readUtf8(sheet);
        if (!text)
            continue;
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
        for (const QString& line : text->split(lineBreak))
            if (mentionsWhole(line.toLower(), name))
                return sheet;
    }
    return std::nullopt;
}

// ---- Job options ----

qint64 HomeScreen::_parseIntegerSetting(const QString& text) {
    QString number = trimWhiteSpace(text);
    bool negative = false;
    if (number.startsWith(u'+') || number.startsWith(u'-')) {
        negative = number.startsWith(u'-');
        number.remove(0, 1);
    }
    int base = 10;
    if (number.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        number.remove(0, 2);
    }
    // Only plain digits of the base: no inner signs, blanks or separators.
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]+$"));
    if (!(base == 10 ? decimal : hex).match(number).hasMatch())
        return 0;
    bool ok = false;
    const qulonglong magnitude = number.toULongLong(&ok, base);
    // The engine takes 32-bit integers: anything wider counts as not a number rather than wrapping.
    const qulonglong limit =
        negative ? qulonglong(std::numeric_limits<qint32>::max()) + 1 : qulonglong(std::numeric_limits<qint32>::max());
    if (!ok || magnitude > limit)
        return 0;
    return negative ? -qint64(magnitude) : qint64(magnitude);
}

JobOptions HomeScreen::_buildJobOptions(ChdOperation operation, const SettingsManager& settings) {
    JobOptions options;
    auto cueStyle = [&settings] {
        const QString style = settings.get(QStringLiteral("extract.cue_style"), QStringLiteral("chdman"));
        return qint64(style == QLatin1String("redump") ? 1 : style == QLatin1String("redump_catalog") ? 2 : 0);
    };
    auto putPositive = [&options, &settings](const char* key, const char* setting) {
        const qint64 value = _parseIntegerSetting(settings.get(QString::fromUtf8(setting), QStringLiteral("0")));
        if (value > 0)
            options[QString::fromUtf8(key)] = value;
    };
    switch (operation) {
    case ChdOperation::read:
        break;
    case ChdOperation::compress: {
        const QString outputDir = settings.get(QStringLiteral("output.compress_output_dir"), QString());
        if (!outputDir.isEmpty())
            options.emplace(QStringLiteral("output_path"), outputDir);
        const QString comp = settings.get(QStringLiteral("compress.comp_codec"), QStringLiteral("best"));
        const QString lite = settings.get(QStringLiteral("compress.lite_codec"), QStringLiteral("auto"));
        if (lite == QLatin1String("custom")) {
            const QString list = settings.get(QStringLiteral("compress.lite_codec_list"), QString());
            if (!list.isEmpty())
                options.emplace(QStringLiteral("codec"), list);
        } else {
            options.emplace(QStringLiteral("codec"), comp == QLatin1String("chdman") ? QStringLiteral("chdman")
                                                     : comp == QLatin1String("best") ? QStringLiteral("best")
                                                                                     : QStringLiteral("auto"));
        }
        options.emplace(QStringLiteral("split_bin"), settings.getBool(QStringLiteral("extract.split_bin"), true));
        options.emplace(QStringLiteral("cue_style"), cueStyle());
        putPositive("hunk_size", "compress.hunk_size");
        putPositive("unit_size", "compress.unit_size");
        putPositive("threads", "compress.threads");
        break;
    }
    case ChdOperation::extract: {
        const QString outputDir = settings.get(QStringLiteral("output.extract_output_dir"), QString());
        if (!outputDir.isEmpty())
            options.emplace(QStringLiteral("output_dir"), outputDir);
        options.emplace(QStringLiteral("split_bin"), settings.getBool(QStringLiteral("extract.split_bin"), true));
        options.emplace(QStringLiteral("cue_style"), cueStyle());
        break;
    }
    case ChdOperation::hash:
        options.emplace(QStringLiteral("algorithms"), settings.getList({QStringLiteral("sha1")}));
        break;
    }
    return options;
}

// ---- Job control ----

void HomeScreen::_onFilesDropped(ChdOperation operation, const QStringList& paths) {
    _handleDropped(operation, paths);
}

void HomeScreen::_handleDropped(ChdOperation operation, const QStringList& paths) {
    QFuture<QStringList> collected = QtConcurrent::run(
        [operation, paths] { return _normalizeInputsForOperation(operation, _expandInputPaths(paths)); });
    // The continuation runs on the UI thread, and not at all once the screen is gone.
    collected.then(this, [this, operation](const QStringList& inputs) {
        if (inputs.isEmpty()) {
            _lines.append(QStringLiteral("No input files."));
            _refresh();
            return;
        }
        _startOperation(operation, inputs, SettingsManager::instance());
    });
}

void HomeScreen::_startOperation(ChdOperation operation, const QStringList& inputs, const SettingsManager& settings) {
    _startTempLog();
    _isRunning = true;
    _progress = 0.0;
    _lines.clear();
    _refresh();

    const QPointer<HomeScreen> self(this);
    _handler->start(
        operationName(operation), inputs, _buildJobOptions(operation, settings),
        [self](const QString& line) {
            if (self)
                self->_onLine(line);
        },
        [self](double progress) {
            if (self)
                self->_onProgress(progress);
        },
        [self, sink = _logSink, job = ++_job](bool succeeded, const std::optional<QString>&) {
            // The flush happens even when the screen is gone; the screen changes only once it is done,
            // and only if no later job has started meanwhile.
            QFuture<void> flushed = sink ? sink->flush() : QtFuture::makeReadyFuture();
            if (self)
                flushed.then(self.data(), [self, succeeded, job] {
                    if (self && self->_job == job)
                        self->_onComplete(succeeded);
                });
        });
}

void HomeScreen::_startTempLog() {
    // The old writer is closed and its file deleted on the writer's own thread.
    if (std::shared_ptr<LogFileWriter> previous = std::exchange(_logSink, nullptr)) {
        const QString path = previous->path();
        previous->close().then(QtFuture::Launch::Async, [previous, path]() mutable {
            previous.reset();
            QFile::remove(path);
        });
    }
    const QString path = QDir::tempPath() + QStringLiteral("/tessaly_output_") +
                         QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".txt");
    _logFile = path;
    _logSink = std::make_shared<LogFileWriter>(path);
}

void HomeScreen::_onLine(const QString& line) {
    if (_logSink)
        _logSink->writeLine(line);
    if (line.startsWith(QLatin1String("Processing: "))) {
        _finalizeLastProgressTo100();
        _lines.append(line);
    } else if (_isProgressLine(line)) {
        _upsertProgressLine(line);
    } else {
        _lines.append(line);
    }
    _refresh();
}

void HomeScreen::_onProgress(double progress) {
    _progress = progress;
    _refresh();
}

void HomeScreen::_onComplete(bool succeeded) {
    _finalizeLastProgressTo100();
    _isRunning = false;
    if (succeeded)
        _progress = 1.0;
    _refresh();
}

bool HomeScreen::_isProgressLine(const QString& line) {
    return line.startsWith(QLatin1String("Progress: "));
}

std::optional<double> HomeScreen::_progressPercent(const QString& line) {
    if (!_isProgressLine(line))
        return std::nullopt;
    static const QRegularExpression percent(QStringLiteral("^Progress:\\s*([0-9]+(?:\\.[0-9]+)?)%"));
    const QRegularExpressionMatch match = percent.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toDouble();
}

void HomeScreen::_upsertProgressLine(const QString& line) {
    if (!_lines.isEmpty() && _isProgressLine(_lines.last()))
        _lines.last() = line;
    else
        _lines.append(line);
}

void HomeScreen::_finalizeLastProgressTo100() {
    if (_lines.isEmpty() || !_isProgressLine(_lines.last()))
        return;
    if (_progressPercent(_lines.last()).value_or(0.0) >= 100.0)
        return;
    static const QRegularExpression percent(QStringLiteral("Progress:\\s*[0-9]+(?:\\.[0-9]+)?%"));
    const QRegularExpressionMatch match = percent.match(_lines.last());
    if (match.hasMatch())
        _lines.last().replace(match.capturedStart(), match.capturedLength(), QStringLiteral("Progress: 100.0%"));
}

void HomeScreen::_onCancel() {
    _handler->cancel();
    if (_logSink) {
        _logSink->writeLine(QStringLiteral("Cancelled by user."));
        _logSink->flush();
    }
    _isRunning = false;
    _lines.append(QStringLiteral("Cancelled by user."));
    _refresh();
}

// ---- Exit ----

void HomeScreen::requestClose(std::function<void(bool)> decided) {
    _showExitDialog(std::move(decided));
}

void HomeScreen::_showExitDialog(std::function<void(bool)> decided) {
    if (!_isRunning) {
        decided(true);
        return;
    }
    const QPointer<HomeScreen> self(this);
    ModalAlert::ask(window(), QStringLiteral("Operation in progress"),
                    QStringLiteral("Cancel the current operation and exit?"),
                    {QStringLiteral("Stay"), QStringLiteral("Exit")}, [self, decided](std::optional<int> answer) {
                        if (!self || answer != 1) {
                            decided(false);
                            return;
                        }
                        self->_onCancel();
                        decided(true);
                    });
}
