#pragma once

class QLineEdit;
class QWidget;

// The Hash tab's section on the verified-files database: whether to read every CHD again, and after how many days a
// CHD's remembered digests are read again. The controls edit the fields they are bound to, which must outlive them.
namespace VerifiedFilesSection {

QWidget* build(bool* rehash, QLineEdit* rereadDays);

} // namespace VerifiedFilesSection
