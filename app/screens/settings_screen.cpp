#include "screens/settings_screen.h"

#include "screens/navigator.h"
#include "services/settings_manager.h"
#include "theme/widget_styles.h"
#include "widgets/material_icons.h"
#include "widgets/switch.h"
#include "widgets/transient_notice.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QStringList kAlgorithms = {"sha1", "md5", "crc32", "sha256", "xxh3"};

QLabel* heading(const QString& text) {
    auto* label = new QLabel(text);
    WidgetStyles::setTextStyle(label, WidgetStyles::Text::Heading);
    return label;
}

QLabel* mutedText(const QString& text) {
    auto* label = new QLabel(text);
    WidgetStyles::setTextStyle(label, WidgetStyles::Text::Note);
    label->setWordWrap(true);
    return label;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    return line;
}

// A scrolling column for one tab's controls.
QWidget* scrollingColumn(QVBoxLayout*& column) {
    auto* content = new QWidget;
    column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(12);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    return scroll;
}

void finishColumn(QVBoxLayout* column) {
    column->addStretch(1);
}

} // namespace

SettingsScreen::SettingsScreen(QWidget* parent)
    : QWidget(parent), _settings(SettingsManager::instance()), _extractDirCtrl(new QLineEdit(this)),
      _compressDirCtrl(new QLineEdit(this)), _logDirCtrl(new QLineEdit(this)), _hunkSizeCtrl(new QLineEdit(this)),
      _unitSizeCtrl(new QLineEdit(this)), _threadsCtrl(new QLineEdit(this)), _liteCodecListCtrl(new QLineEdit(this)) {
    setObjectName(QStringLiteral("SettingsScreen"));
    setAccessibleName(QStringLiteral("Settings"));

    // Fields take the store's values before anything is drawn.
    _extractDirCtrl->setText(_settings.get("output.extract_output_dir", ""));
    _compressDirCtrl->setText(_settings.get("output.compress_output_dir", ""));
    _logDirCtrl->setText(_settings.get("output.log_output_dir", "desktop"));
    _hunkSizeCtrl->setText(_settings.get("compress.hunk_size", "0"));
    _unitSizeCtrl->setText(_settings.get("compress.unit_size", "0"));
    _threadsCtrl->setText(_settings.get("compress.threads", "0"));
    _liteCodecListCtrl->setText(_settings.get("compress.lite_codec_list", "zstd,lzma,zlib,huff"));
    const QStringList algorithms = _settings.getList({"sha1"});
    _hashSha1 = algorithms.contains("sha1");
    _hashMd5 = algorithms.contains("md5");
    _hashCrc32 = algorithms.contains("crc32");
    _hashSha256 = algorithms.contains("sha256");
    _hashXxh3 = algorithms.contains("xxh3");
    _splitBin = _settings.getBool("extract.split_bin", true);
    _cueStyle = _settings.get("extract.cue_style", "chdman");
    _logLevel = _settings.get("app.log_level", "info");
    _logRead = _settings.getBool("log.read", true);
    _logHash = _settings.getBool("log.hash", true);
    _logCompress = _settings.getBool("log.compress", true);
    _hashLogSvg = _settings.getBool("hash.log_svg", false);
    _hashLogLog = _settings.getBool("hash.log_log", true);
    _hashLogJson = _settings.getBool("hash.log_json", false);
    _compCodec = _settings.get("compress.comp_codec", "best");
    _liteCodec = _settings.get("compress.lite_codec", "auto");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_buildHeader());
    _tabs = new QTabWidget;
    _tabs->setDocumentMode(true);
    _tabs->addTab(_buildOutputTab(), QStringLiteral("Output"));
    _tabs->addTab(_buildCompressionTab(), QStringLiteral("Compression"));
    _tabs->addTab(_buildExtractTab(), QStringLiteral("Extract"));
    _tabs->addTab(_buildHashTab(), QStringLiteral("Hash"));
    _tabs->addTab(_buildAdvancedTab(), QStringLiteral("Advanced"));
    _tabs->setCurrentIndex(0);
    layout->addWidget(_tabs, 1);

    auto* back = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(back, &QShortcut::activated, this, [this] {
        if (Navigator* navigator = Navigator::of(this))
            navigator->maybePop();
    });
}

QWidget* SettingsScreen::_buildHeader() {
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 16, 8);

    auto* back = new QToolButton;
    back->setIcon(MaterialIcons::icon(MaterialIcon::arrowBack));
    back->setIconSize(QSize(24, 24));
    back->setToolTip(QStringLiteral("Back"));
    back->setAccessibleName(QStringLiteral("Back"));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator* navigator = Navigator::of(this))
            navigator->maybePop();
    });
    row->addWidget(back);

    auto* title = new QLabel(QStringLiteral("Settings"));
    WidgetStyles::setTextStyle(title, WidgetStyles::Text::Title);
    row->addWidget(title);
    row->addStretch(1);

    auto* save = new QPushButton(MaterialIcons::icon(MaterialIcon::save, QPalette::Highlight), QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("saveButton"));
    WidgetStyles::setButtonStyle(save, WidgetStyles::Button::Text);
    connect(save, &QPushButton::clicked, this, &SettingsScreen::_save);
    row->addWidget(save);
    return bar;
}

QWidget* SettingsScreen::_buildTextField(const QString& label, QLineEdit* controller, const QString& helpText) {
    auto* field = new QWidget;
    auto* column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* caption = new QLabel(label);
    caption->setBuddy(controller);
    controller->setAccessibleName(label);
    controller->setAccessibleDescription(helpText);
    auto* help = mutedText(helpText);
    column->addWidget(caption);
    column->addWidget(controller);
    column->addWidget(help);
    return field;
}

QWidget* SettingsScreen::_buildDirField(const QString& label, QLineEdit* controller, const QString& helpText) {
    QAction* pick = controller->addAction(MaterialIcons::icon(MaterialIcon::folder), QLineEdit::TrailingPosition);
    pick->setToolTip(QStringLiteral("Choose a folder"));
    connect(pick, &QAction::triggered, this, [this, controller] { _pickDirectory(controller); });
    return _buildTextField(label, controller, helpText);
}

QAbstractButton* SettingsScreen::_addCheckBox(QVBoxLayout* column, const QString& text, bool* field) {
    auto* box = new QCheckBox(text);
    box->setChecked(*field);
    connect(box, &QCheckBox::toggled, this, [field](bool on) { *field = on; });
    column->addWidget(box);
    return box;
}

QComboBox* SettingsScreen::_addDropDown(QVBoxLayout* column, const QString& label,
                                        const QList<std::pair<QString, QString>>& entries, QString* field) {
    auto* caption = new QLabel(label);
    auto* box = new QComboBox;
    box->setAccessibleName(label);
    caption->setBuddy(box);
    for (const auto& [text, value] : entries)
        box->addItem(text, value);
    // A hand-edited value that matches no entry selects none and is saved back unchanged.
    box->setCurrentIndex(box->findData(*field));
    connect(box, &QComboBox::activated, this, [box, field](int index) { *field = box->itemData(index).toString(); });
    column->addWidget(caption);
    column->addWidget(box);
    return box;
}

QButtonGroup* SettingsScreen::_addRadioChoice(QVBoxLayout* column, const QList<std::pair<QString, QString>>& entries,
                                              QString* field) {
    auto* group = new QButtonGroup(this);
    for (const auto& [text, value] : entries) {
        auto* radio = new QRadioButton(text);
        radio->setChecked(*field == value);
        connect(radio, &QRadioButton::toggled, this, [this, field, value](bool on) {
            if (!on)
                return;
            *field = value;
            _updateCodecListVisibility();
        });
        group->addButton(radio);
        column->addWidget(radio);
    }
    return group;
}

QWidget* SettingsScreen::_buildOutputTab() {
    QVBoxLayout* column = nullptr;
    QWidget* tab = scrollingColumn(column);
    column->addWidget(_buildDirField("Extract Output Directory", _extractDirCtrl, "Empty = same as input"));
    column->addWidget(_buildDirField("Compress Output Directory", _compressDirCtrl, "Empty = same as input"));
    column->addWidget(_buildDirField("Log Output Directory", _logDirCtrl, "\"desktop\", \"logs\", or absolute path"));
    column->addWidget(mutedText("Outputs read/hash/create/extract results and the error log."));
    column->addWidget(heading("Log Output"));
    // Compact: the three sit close together as one group.
    auto* group = new QVBoxLayout;
    group->setSpacing(0);
    column->addLayout(group);
    _addCheckBox(group, "Read", &_logRead);
    _addCheckBox(group, "Hash", &_logHash);
    _addCheckBox(group, "Create / Extract", &_logCompress);
    finishColumn(column);
    return tab;
}

QWidget* SettingsScreen::_buildCompressionTab() {
    QVBoxLayout* column = nullptr;
    QWidget* tab = scrollingColumn(column);
    column->addWidget(heading("Comp (Max Compression)"));
    _addRadioChoice(column, {{"Max compression (--best)", "best"}, {"chdman-compatible defaults (--chdman)", "chdman"}},
                    &_compCodec);
    column->addWidget(divider());
    column->addWidget(heading("Lite (Fast)"));
    _addRadioChoice(column,
                    {{"Auto (detect media/platform and choose codecs)", "auto"}, {"Custom codec list", "custom"}},
                    &_liteCodec);
    _codecListField =
        _buildTextField("Codec list", _liteCodecListCtrl, "Comma-separated, up to 4: zstd,lzma,zlib,huffman,flac");
    column->addWidget(_codecListField);
    _updateCodecListVisibility();
    column->addWidget(divider());
    for (QLineEdit* number : {_hunkSizeCtrl, _unitSizeCtrl, _threadsCtrl})
        number->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(
        _buildTextField("Hunk Size (bytes)", _hunkSizeCtrl, "Default: 0 (auto, recommended for cue/gdi)"));
    column->addWidget(_buildTextField("Unit Size (bytes)", _unitSizeCtrl, "Default: 0 (auto)"));
    column->addWidget(_buildTextField("Threads", _threadsCtrl, "0 = auto-detect"));
    finishColumn(column);
    return tab;
}

QWidget* SettingsScreen::_buildExtractTab() {
    QVBoxLayout* column = nullptr;
    QWidget* tab = scrollingColumn(column);
    column->addWidget(heading("CUE/GDI Style"));
    _addDropDown(column, "Metadata style",
                 {{"chdman (default)", "chdman"}, {"redump", "redump"}, {"redump + catalog", "redump_catalog"}},
                 &_cueStyle);

    auto* toggle = new Switch("Split BIN files");
    toggle->setSubtitle("Extract to per-track BIN files");
    toggle->setAccessibleDescription("Extract to per-track BIN files");
    toggle->setChecked(_splitBin);
    connect(toggle, &Switch::toggled, this, [this](bool on) { _splitBin = on; });
    column->addWidget(toggle);
    finishColumn(column);
    return tab;
}

QWidget* SettingsScreen::_buildHashTab() {
    QVBoxLayout* column = nullptr;
    QWidget* tab = scrollingColumn(column);
    column->addWidget(heading("Hash Algorithms"));
    _addCheckBox(column, "SHA-1", &_hashSha1);
    _addCheckBox(column, "MD5", &_hashMd5);
    _addCheckBox(column, "CRC32", &_hashCrc32);
    _addCheckBox(column, "SHA-256", &_hashSha256);
    _addCheckBox(column, "XXH3", &_hashXxh3);
    column->addWidget(divider());
    column->addWidget(heading("Log Type"));
    _addCheckBox(column, "SVG", &_hashLogSvg);
    _addCheckBox(column, "Log (plain text)", &_hashLogLog);
    _addCheckBox(column, "JSON", &_hashLogJson);
    finishColumn(column);
    return tab;
}

QWidget* SettingsScreen::_buildAdvancedTab() {
    QVBoxLayout* column = nullptr;
    QWidget* tab = scrollingColumn(column);
    _addDropDown(column, "Log Level",
                 {{"Debug", "debug"},
                  {"Info", "info"},
                  {"Warning", "warning"},
                  {"Error", "error"},
                  {"Critical", "critical"},
                  {"None", "none"}},
                 &_logLevel);
    column->addWidget(heading("App Mode"));

    auto* entry = new QWidget;
    auto* entryLayout = new QHBoxLayout(entry);
    entryLayout->setContentsMargins(0, 4, 0, 4);
    entryLayout->setSpacing(16);
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(MaterialIcon::folderSpecial, QPalette::WindowText).pixmap(24, 24));
    entryLayout->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new QLabel("Portable (default)"));
    texts->addWidget(mutedText("Config stored next to executable"));
    entryLayout->addLayout(texts, 1);
    column->addWidget(entry);

    auto* install = new QPushButton(MaterialIcons::icon(MaterialIcon::installDesktop), "Switch to Install Mode");
    WidgetStyles::setButtonStyle(install, WidgetStyles::Button::Tonal);
    connect(install, &QPushButton::clicked, this, [this] { _showNotice("Install mode not yet implemented"); });
    column->addWidget(install, 0, Qt::AlignLeft);
    finishColumn(column);
    return tab;
}

void SettingsScreen::_updateCodecListVisibility() {
    if (_codecListField)
        _codecListField->setVisible(_liteCodec == QLatin1String("custom"));
}

void SettingsScreen::_pickDirectory(QLineEdit* controller) {
    auto* dialog = new QFileDialog(this);
    dialog->setWindowTitle(QString());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is the screen's child: if the screen goes, so does the dialog and its answer.
    connect(dialog, &QFileDialog::fileSelected, this, [controller](const QString& path) {
        if (!path.isEmpty())
            controller->setText(path);
    });
    dialog->open();
}

void SettingsScreen::_save() {
    _settings.set("output.extract_output_dir", _extractDirCtrl->text());
    _settings.set("output.compress_output_dir", _compressDirCtrl->text());
    _settings.set("output.log_output_dir", _logDirCtrl->text());
    _settings.set("compress.hunk_size", _hunkSizeCtrl->text());
    _settings.set("compress.unit_size", _unitSizeCtrl->text());
    _settings.set("compress.threads", _threadsCtrl->text());
    _settings.set("compress.lite_codec_list", _liteCodecListCtrl->text());

    const bool checked[] = {_hashSha1, _hashMd5, _hashCrc32, _hashSha256, _hashXxh3};
    QStringList algorithms;
    for (qsizetype i = 0; i < kAlgorithms.size(); ++i)
        if (checked[i])
            algorithms.append(kAlgorithms[i]);
    _settings.setList(algorithms);

    _settings.set("extract.split_bin", _splitBin);
    _settings.set("extract.cue_style", _cueStyle);
    _settings.set("app.log_level", _logLevel);
    _settings.set("log.read", _logRead);
    _settings.set("log.hash", _logHash);
    _settings.set("log.compress", _logCompress);
    _settings.set("hash.log_svg", _hashLogSvg);
    _settings.set("hash.log_log", _hashLogLog);
    _settings.set("hash.log_json", _hashLogJson);
    _settings.set("compress.comp_codec", _compCodec);
    _settings.set("compress.lite_codec", _liteCodec);

    // The notice waits for the write, so a failure is never reported as success.
    auto* watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher] {
        const QString failure = watcher->result();
        watcher->deleteLater();
        _showNotice(failure.isEmpty() ? QStringLiteral("Settings saved")
                                      : QStringLiteral("Settings could not be saved: ") + failure);
        emit saveFinished(failure);
    });
    watcher->setFuture(_settings.save());
}

void SettingsScreen::_showNotice(const QString& text) {
    TransientNotice::showMessage(this, text, 1000);
}
