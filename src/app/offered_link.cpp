/*
 * Writes a link from the command line into 编辑框1; an empty link leaves the box untouched.
 */
#include "app/offered_link.h"

#include <QLineEdit>
#include <QString>

#include "app/main_window.h"

namespace kavrin {

void OfferLink(MainWindow& window, const std::string& link) {
  if (!link.empty()) {
    window.编辑框1->setText(
        QString::fromLocal8Bit(link.data(), static_cast<qsizetype>(link.size())));
  }
}

}  // namespace kavrin
