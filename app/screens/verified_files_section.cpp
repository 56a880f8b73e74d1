/*
 * Stacks a heading, a note, a check box and a day field in one column, ties the last two to
 * storage the caller owns, and returns the widget without a parent, so the caller has to place it.
 */
#include "screens/verified_files_section.h"

#include "widgets/form_controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

QWidget* VerifiedFilesSection::build(bool* rehash, QLineEdit* rereadDays) {
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(FormControls::heading("Verified Files"));
    column->addWidget(FormControls::note("Digests of CHDs unchanged since they were last read are remembered; a change "
                                         "that keeps a file's size and times (bit rot) is only found by reading it."));
    FormControls::addCheckBox(column, "Read every CHD again instead of using remembered digests", rehash);
    rereadDays->setObjectName(QStringLiteral("rereadDays"));
    // A hint for on-screen keyboards, not a filter: other characters can still be typed.
    rereadDays->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(
        FormControls::textField("Read again CHDs last read more than this many days ago", rereadDays, "0 = never"));
    return section;
}
