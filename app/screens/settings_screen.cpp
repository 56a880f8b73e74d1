/*
 * Edits a working copy of the settings. The constructor loads the store's values into line edits
 * and plain members, the tab builders bind controls to them, and _save puts them all back in the
 * store and asks for one write. Loading has to come before building, because the builders hand out
 * the members' addresses and show their current values. Leaving by Back or Escape goes through the
 * Navigator, which destroys the screen, so edits that were not saved are lost and the next visit
 * starts from the store again.
 */
#include "screens/settings_screen.h"

#include "screens/navigator.h"
#include "screens/verified_files_section.h"
#include "services/settings/settings_store.h"
#include "services/settings/settings_table.h"
#include "services/util/context_callback.h"
#include "theme/widget_styles.h"
#include "widgets/folder_list_field.h"
#include "widgets/form_controls.h"
#include "widgets/material_icons.h"
#include "widgets/path_pickers.h"
#include "widgets/switch.h"
#include "widgets/transient_notice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The (label, key) pairs of an option's choices, all or those named, in the table's order.
template <typename Enum> QList<std::pair<QString, QString>> entriesOf(std::initializer_list<Enum> only = {}) {
    // An empty `only` means no filter, which is how the default argument yields all choices. The
    // loop runs over the table, so the order in which a caller names values has no effect on the
    // order shown.
    QList<std::pair<QString, QString>> entries;
    for (const Choice<Enum>& choice : JobChoices::all<Enum>())
        if (only.size() == 0 || std::find(only.begin(), only.end(), choice.value) != only.end())
            entries.append({QString::fromUtf8(choice.label), QString::fromUtf8(choice.key)});
    return entries;
}

} // namespace

// The line edits are created here with the screen as parent, well before the tabs exist, so their
// texts can be filled first. The tab builders later place them into their pages, and _save reads
// them directly.
SettingsScreen::SettingsScreen(QWidget* parent)
    : QWidget(parent), _settings(SettingsStore::instance()), _extractDirCtrl(new QLineEdit(this)),
      _compressDirCtrl(new QLineEdit(this)), _logDirCtrl(new QLineEdit(this)), _hunkSizeCtrl(new QLineEdit(this)),
      _unitSizeCtrl(new QLineEdit(this)), _threadsCtrl(new QLineEdit(this)), _liteCodecListCtrl(new QLineEdit(this)),
      _datPathCtrl(new QLineEdit(this)), _rereadDaysCtrl(new QLineEdit(this)), _createParentCtrl(new QLineEdit(this)) {
    setObjectName(QStringLiteral("SettingsScreen"));
    setAccessibleName(QStringLiteral("Settings"));

    // Fields take the store's values before anything is drawn.
    using Table = SettingsTable;
    _extractDirCtrl->setText(Table::text(_settings, Setting::extractOutputDir));
    _compressDirCtrl->setText(Table::text(_settings, Setting::compressOutputDir));
    _logDirCtrl->setText(Table::text(_settings, Setting::logOutputDir));
    _hunkSizeCtrl->setText(Table::text(_settings, Setting::hunkSize));
    _unitSizeCtrl->setText(Table::text(_settings, Setting::unitSize));
    _threadsCtrl->setText(Table::text(_settings, Setting::threads));
    _liteCodecListCtrl->setText(Table::text(_settings, Setting::liteCodecList));
    _datPathCtrl->setText(Table::text(_settings, Setting::hashDatPath));
    _rereadDaysCtrl->setText(Table::text(_settings, Setting::hashRereadDays));
    _createParentCtrl->setText(Table::text(_settings, Setting::compressParent));
    // The store keeps the algorithms as one list, while the Hash tab needs one flag per check box.
    // Filling a flag for each algorithm in the table, ticked or not, also means each entry already
    // exists when _buildHashTab takes its address.
    const QList<HashAlgorithm> algorithms = Table::algorithms(_settings);
    for (const Choice<HashAlgorithm>& algorithm : JobChoices::all<HashAlgorithm>())
        _algorithms[algorithm.value] = algorithms.contains(algorithm.value);
    // Flags are held as bool, while choices such as the cue style or codec stay as key strings,
    // the same form the store and the drop-downs use. They become enum values only where a
    // decision depends on them.
    _splitBin = Table::flag(_settings, Setting::splitBin);
    _cueStyle = Table::text(_settings, Setting::cueStyle);
    _logLevel = Table::text(_settings, Setting::logLevel);
    _logRead = Table::flag(_settings, Setting::logRead);
    _logHash = Table::flag(_settings, Setting::logHash);
    _logCompress = Table::flag(_settings, Setting::logCompress);
    _hashLogSvg = Table::flag(_settings, Setting::hashLogSvg);
    _hashLogLog = Table::flag(_settings, Setting::hashLogLog);
    _hashLogJson = Table::flag(_settings, Setting::hashLogJson);
    _compCodec = Table::text(_settings, Setting::compCodec);
    _liteCodec = Table::text(_settings, Setting::liteCodec);
    _compressTarget = Table::text(_settings, Setting::compressTarget);
    _compressVerify = Table::flag(_settings, Setting::compressVerify);
    _compressTrashSources = Table::flag(_settings, Setting::compressTrashSources);
    _hashRenameToDat = Table::flag(_settings, Setting::hashRenameToDat);
    _hashRehash = Table::flag(_settings, Setting::hashRehash);
    _extractSalvage = Table::flag(_settings, Setting::extractSalvage);
    _extractSbi = Table::flag(_settings, Setting::extractSbi);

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

    // A QShortcut listens for the whole window by default, so Escape works whichever field has the
    // focus.
    auto* back = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(back, &QShortcut::activated, this, [this] {
        // An open drop-down list is what Escape closes first; the screen, with its unsaved edits, stays.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            return;
        }
        // The navigator is looked up at each press because the screen has no parent yet while it
        // is being constructed. Outside a navigator the result is null and Escape does nothing.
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
        // This screen outlives the click handler, since maybePop only schedules its deletion.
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

// Attaches the folder picker to an edit the screen already holds, then wraps that edit with its
// label and help text. The caller has to add the returned widget to a layout.
QWidget* SettingsScreen::_buildDirField(const QString& label, QLineEdit* controller, const QString& helpText) {
    PathPickers::addFolderPicker(controller);
    return FormControls::textField(label, controller, helpText);
}

QWidget* SettingsScreen::_buildOutputTab() {
    // scrollingPage takes `column` by reference and points it at the page's layout, so it has to
    // run before anything is added. The other tab builders follow the same pattern.
    QVBoxLayout* column = nullptr;
    QWidget* tab = FormControls::scrollingPage(column);
    column->addWidget(_buildDirField("Extract Output Directory", _extractDirCtrl, "Empty = same as input"));
    column->addWidget(_buildDirField("Compress Output Directory", _compressDirCtrl, "Empty = same as input"));
    column->addWidget(_buildDirField("Log Output Directory", _logDirCtrl, "\"desktop\", \"logs\", or absolute path"));
    column->addWidget(FormControls::note("Outputs read/hash/create/extract results and the error log."));
    column->addWidget(FormControls::heading("Log Output"));
    // Compact: the three sit close together as one group.
    auto* group = new QVBoxLayout;
    group->setSpacing(0);
    column->addLayout(group);
    // Each box gets the address of its member, so a tick lands in the value that _save later
    // writes; nothing reaches the store at this point.
    FormControls::addCheckBox(group, "Read", &_logRead);
    FormControls::addCheckBox(group, "Hash", &_logHash);
    FormControls::addCheckBox(group, "Create / Extract", &_logCompress);
    column->addStretch(1);
    return tab;
}

QWidget* SettingsScreen::_buildCompressionTab() {
    QVBoxLayout* column = nullptr;
    QWidget* tab = FormControls::scrollingPage(column);
    column->addWidget(FormControls::heading("Target"));
    QComboBox* target = FormControls::addDropDown(column, "Target", entriesOf<CompressTarget>(), &_compressTarget);
    // `activated` fires only when the user picks an entry, so the initial state needs the explicit
    // _updateTargetControls call further down. The handler reads _compressTarget, which
    // addDropDown must have updated by then; Qt runs the slots of one signal in the order they
    // were connected, and this one comes second.
    connect(target, &QComboBox::activated, this, [this] { _updateTargetControls(); });
    // Starts empty and gets its text from _updateTargetControls, which uses the pointer without a
    // null check. The label must therefore exist before that function first runs.
    _targetDetail = FormControls::note({});
    _targetDetail->setWordWrap(true);
    column->addWidget(_targetDetail);
    FormControls::addCheckBox(column, "Verify each new CHD against its source before keeping it", &_compressVerify);
    FormControls::addCheckBox(column, "Move the sources of each verified CHD to the trash", &_compressTrashSources);
    PathPickers::addFilePicker(_createParentCtrl, "Choose a parent CHD",
                               {QStringLiteral("CHD files (*.chd)"), QStringLiteral("All files (*)")});
    column->addWidget(FormControls::textField("Parent CHD for new CHDs", _createParentCtrl,
                                              "Empty = each new CHD holds all its data. A CHD named here makes them "
                                              "children of it, which store only what differs from it and need it to "
                                              "be read"));
    column->addWidget(FormControls::divider());
    column->addWidget(FormControls::heading("Comp (Max Compression)"));
    // Both radio groups draw on the same CodecMode enum but offer different halves of it: best and
    // chdman here, automatic and custom for Lite. No other control depends on this choice, so the
    // change callback is empty.
    const QButtonGroup* comp =
        FormControls::addRadioChoice(column, entriesOf({CodecMode::best, CodecMode::chdman}), &_compCodec, {});
    column->addWidget(FormControls::divider());
    column->addWidget(FormControls::heading("Lite (Fast)"));
    // Only the Lite choice has a callback, because picking custom is what brings up the codec list
    // field.
    const QButtonGroup* lite =
        FormControls::addRadioChoice(column, entriesOf({CodecMode::automatic, CodecMode::custom}), &_liteCodec,
                                     [this] { _updateCodecListVisibility(); });
    _codecListField = FormControls::textField("Codec list", _liteCodecListCtrl,
                                              "Comma-separated, up to 4: zstd,lzma,zlib,huffman,flac");
    column->addWidget(_codecListField);
    // Collects the controls that a compression target overrides, for _updateTargetControls to
    // switch on and off. A QButtonGroup is not a widget and cannot be disabled itself, so its
    // buttons go in one by one.
    for (const QButtonGroup* group : {comp, lite})
        for (QAbstractButton* button : group->buttons())
            _setByTarget << button;
    _setByTarget << _codecListField;
    // Sets the starting visibility from the loaded key, as the radio callback is only for later
    // changes. The field is already in the column here; showing a widget that has no parent would
    // open it as a separate window.
    _updateCodecListVisibility();
    column->addWidget(FormControls::divider());
    // The hint only asks on-screen keyboards for a digit layout. It is not a validator, and _save
    // passes on the text as typed.
    for (QLineEdit* number : {_hunkSizeCtrl, _unitSizeCtrl, _threadsCtrl})
        number->setInputMethodHints(Qt::ImhDigitsOnly);
    QWidget* hunkSize =
        FormControls::textField("Hunk Size (bytes)", _hunkSizeCtrl, "Default: 0 (auto, recommended for cue/gdi)");
    column->addWidget(hunkSize);
    // Hunk size belongs to what a target decides. Unit size and threads are left out of the list,
    // so they stay editable with any target.
    _setByTarget << hunkSize;
    // Has to follow the last addition to _setByTarget. A control added afterwards would stay
    // enabled under a stored target until the user picked a target again.
    _updateTargetControls();
    column->addWidget(FormControls::textField("Unit Size (bytes)", _unitSizeCtrl,
                                              "Default: 0 (auto); other files become raw CHDs of such units"));
    column->addWidget(FormControls::textField("Threads", _threadsCtrl, "0 = auto-detect"));
    column->addStretch(1);
    return tab;
}

QWidget* SettingsScreen::_buildExtractTab() {
    QVBoxLayout* column = nullptr;
    QWidget* tab = FormControls::scrollingPage(column);
    column->addWidget(FormControls::heading("CUE/GDI Style"));
    FormControls::addDropDown(column, "Metadata style", entriesOf<CueStyle>(), &_cueStyle);

    // The switch is not given the member's address as the check boxes are, so both directions are
    // wired by hand: setChecked shows the loaded value, and the toggled handler copies changes
    // back to _splitBin.
    auto* toggle = new Switch("Split BIN files");
    toggle->setSubtitle("Extract to per-track BIN files");
    toggle->setAccessibleDescription("Extract to per-track BIN files");
    toggle->setChecked(_splitBin);
    connect(toggle, &Switch::toggled, this, [this](bool on) { _splitBin = on; });
    column->addWidget(toggle);
    FormControls::addCheckBox(column, "Salvage the intact tracks of a damaged CHD", &_extractSalvage);
    FormControls::addCheckBox(column, "Also write a .sbi for protected PlayStation discs", &_extractSbi);
    column->addStretch(1);
    return tab;
}

QWidget* SettingsScreen::_buildHashTab() {
    QVBoxLayout* column = nullptr;
    QWidget* tab = FormControls::scrollingPage(column);
    column->addWidget(FormControls::heading("Hash Algorithms"));
    // One box per algorithm in the table, so a new table entry appears here, in the constructor's
    // loading loop and in _save without further changes.
    for (const Choice<HashAlgorithm>& algorithm : JobChoices::all<HashAlgorithm>())
        FormControls::addCheckBox(column, algorithm.label, &_algorithms[algorithm.value]);
    column->addWidget(FormControls::divider());
    column->addWidget(FormControls::heading("Log Type"));
    FormControls::addCheckBox(column, "SVG", &_hashLogSvg);
    FormControls::addCheckBox(column, "Log (plain text)", &_hashLogLog);
    FormControls::addCheckBox(column, "JSON", &_hashLogJson);
    column->addWidget(FormControls::divider());
    column->addWidget(_buildDatField());
    FormControls::addCheckBox(column, "Rename each verified CHD to its database name", &_hashRenameToDat);
    column->addWidget(FormControls::divider());
    // The section's controls work on a flag and a line edit that stay members of this screen,
    // which lets _save treat them like the rest.
    column->addWidget(VerifiedFilesSection::build(&_hashRehash, _rereadDaysCtrl));
    column->addStretch(1);
    return tab;
}

QWidget* SettingsScreen::_buildAdvancedTab() {
    QVBoxLayout* column = nullptr;
    QWidget* tab = FormControls::scrollingPage(column);
    FormControls::addDropDown(column, "Log Level", entriesOf<LogLevel>(), &_logLevel);
    // Unlike the other settings, this list has no working copy in the screen: the widget holds the
    // edited folders and _save asks it for them. The tab must therefore be built before _save can
    // run.
    _parentFolders = new FolderListField(
        "Parent CHD folders", SettingsTable::list(_settings, Setting::parentFolders),
        "Where the parents of child (delta) CHDs are looked for when they are not in the child's own folder; each "
        "folder with its subfolders two levels down");
    column->addWidget(_parentFolders);
    column->addWidget(FormControls::heading("App Mode"));
    column->addWidget(_buildAppModeEntry());

    // The mode follows where the settings file is; the button says how to change it.
    auto* install = new QPushButton(MaterialIcons::icon(MaterialIcon::installDesktop), "Switch to Install Mode");
    WidgetStyles::setButtonStyle(install, WidgetStyles::Button::Tonal);
    // The click changes no setting and moves no file; it only shows advice. The mode is asked for
    // at the click, whereas _buildAppModeEntry reads it once while the tab is built.
    connect(install, &QPushButton::clicked, this, [this] {
        _showNotice(_settings.isPortable() ? QStringLiteral("To install: remove tessaly.toml beside the program; "
                                                            "settings then live in your configuration folder")
                                           : QStringLiteral("Already installed: settings live in your configuration "
                                                            "folder"));
    });
    column->addWidget(install, 0, Qt::AlignLeft);
    column->addStretch(1);
    return tab;
}

// Where the settings really are: the file beside the executable (portable) or the user's configuration folder.
QWidget* SettingsScreen::_buildAppModeEntry() {
    auto* entry = new QWidget;
    auto* entryLayout = new QHBoxLayout(entry);
    entryLayout->setContentsMargins(0, 4, 0, 4);
    entryLayout->setSpacing(16);
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(MaterialIcon::folderSpecial, QPalette::WindowText).pixmap(24, 24));
    entryLayout->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const bool portable = _settings.isPortable();
    auto* title = new QLabel(portable ? QStringLiteral("Portable (default)") : QStringLiteral("Installed"));
    title->setObjectName(QStringLiteral("appModeTitle"));
    texts->addWidget(title);
    // configPath may hold no value. It then becomes an empty string, and the label reads "(no
    // settings file)" after the prefix instead of showing a blank path.
    const QString file = _settings.configPath().value_or(QString());
    QLabel* where = FormControls::note(
        (portable ? QStringLiteral("Config stored next to executable: ") : QStringLiteral("Config stored in: ")) +
        (file.isEmpty() ? QStringLiteral("(no settings file)") : QDir::toNativeSeparators(file)));
    where->setObjectName(QStringLiteral("appModeFile"));
    where->setWordWrap(true);
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(where);
    entryLayout->addLayout(texts, 1);
    return entry;
}

// This setting accepts a file or a folder, so the edit gets two pickers: the file picker here and
// the folder picker inside _buildDirField.
QWidget* SettingsScreen::_buildDatField() {
    _datPathCtrl->setObjectName(QStringLiteral("datPath"));
    PathPickers::addFilePicker(_datPathCtrl, "Choose a DAT file",
                               {QStringLiteral("Disc databases (*.dat *.xml)"), QStringLiteral("All files (*)")});
    return _buildDirField("Disc database (DAT file or folder)", _datPathCtrl,
                          "Logiqx XML or ClrMamePro DAT; a folder uses every .dat and .xml in it. Empty = no check");
}

// ofKey gives an empty optional for a key it does not know, and that never equals custom, so an
// unrecognised stored key hides the field. Hiding keeps the typed list, and _save still stores it.
void SettingsScreen::_updateCodecListVisibility() {
    if (_codecListField)
        _codecListField->setVisible(JobChoices::ofKey<CodecMode>(_liteCodec) == CodecMode::custom);
}

// Hands over all settings, changed or not, before the single save() call at the end. A new setting
// needs a line here as well as one in the constructor, or its edits would be lost.
void SettingsScreen::_save() {
    const auto set = [this](Setting setting, const SettingsStore::Value& value) {
        _settings.set(SettingsTable::key(setting), value);
    };
    set(Setting::extractOutputDir, _extractDirCtrl->text());
    set(Setting::compressOutputDir, _compressDirCtrl->text());
    set(Setting::logOutputDir, _logDirCtrl->text());
    set(Setting::hunkSize, _hunkSizeCtrl->text());
    set(Setting::unitSize, _unitSizeCtrl->text());
    set(Setting::threads, _threadsCtrl->text());
    set(Setting::liteCodecList, _liteCodecListCtrl->text());

    // Gathers the flags back into one list in table order, whatever order the boxes were ticked
    // in. With no box ticked, an empty list is stored.
    QList<HashAlgorithm> algorithms;
    for (const Choice<HashAlgorithm>& algorithm : JobChoices::all<HashAlgorithm>())
        if (_algorithms[algorithm.value])
            algorithms.append(algorithm.value);
    _settings.setList(SettingsTable::key(Setting::hashAlgorithms), JobChoices::algorithmKeys(algorithms));

    set(Setting::splitBin, _splitBin);
    set(Setting::cueStyle, _cueStyle);
    set(Setting::logLevel, _logLevel);
    set(Setting::logRead, _logRead);
    set(Setting::logHash, _logHash);
    set(Setting::logCompress, _logCompress);
    set(Setting::hashLogSvg, _hashLogSvg);
    set(Setting::hashLogLog, _hashLogLog);
    set(Setting::hashLogJson, _hashLogJson);
    set(Setting::hashDatPath, _datPathCtrl->text());
    set(Setting::compCodec, _compCodec);
    set(Setting::liteCodec, _liteCodec);
    set(Setting::compressTarget, _compressTarget);
    set(Setting::compressVerify, _compressVerify);
    set(Setting::compressTrashSources, _compressTrashSources);
    set(Setting::compressParent, _createParentCtrl->text());
    _settings.setList(SettingsTable::key(Setting::parentFolders), _parentFolders->folders());
    set(Setting::hashRenameToDat, _hashRenameToDat);
    set(Setting::hashRehash, _hashRehash);
    set(Setting::hashRereadDays, _rereadDaysCtrl->text());
    set(Setting::extractSalvage, _extractSalvage);
    set(Setting::extractSbi, _extractSbi);

    // The notice waits for the write, so a failure is never reported as success; nothing follows once the
    // screen is gone.
    whenFinished(_settings.save(), this, [this](const QFuture<QString>& saved) {
        // Cancellation is tested first because a cancelled future may have no result to read.
        // Otherwise the result is the error text, and empty means success: "disk full" would show
        // as "Settings could not be saved: disk full".
        const QString failure = saved.isCanceled() ? QStringLiteral("the save was cancelled") : saved.result();
        _showNotice(failure.isEmpty() ? QStringLiteral("Settings saved")
                                      : QStringLiteral("Settings could not be saved: ") + failure);
        // Listeners get the same text as the notice was made from: empty after a successful save,
        // otherwise the reason.
        emit saveFinished(failure);
    });
}

void SettingsScreen::_showNotice(const QString& text) {
    TransientNotice::showMessage(this, text, 1000);
}

// A key that matches no target counts as none, which leaves the controls usable instead of locking
// them. Overridden controls are disabled but not cleared, so their values are still saved and are
// there again when the user goes back to none.
void SettingsScreen::_updateTargetControls() {
    const CompressTarget target = JobChoices::ofKey<CompressTarget>(_compressTarget).value_or(CompressTarget::none);
    // as_const keeps the loop from detaching, and so copying, a shared Qt container.
    for (QWidget* control : std::as_const(_setByTarget))
        control->setEnabled(target == CompressTarget::none);
    // With no target the note explains what a target would do; with one it shows that target's own
    // detail from the choices table.
    _targetDetail->setText(
        target == CompressTarget::none
            ? QStringLiteral("A target picks codecs and hunk size for the player that will read the CHD")
            : JobChoices::detailOf(target));
}
