#pragma once

#include "widgets/pickers/mixed_text.h"

#include <QList>
#include <QString>

namespace tavik {

class OpsAppBar;

// App bar texts that are business data (a record's, form's or template's name, a description):
// shown as entered, never translated, in the place of the bar's translated title or subtitle.
// setTranslatedAppBarTitle shows an interface title again.
void setRawAppBarTitle(OpsAppBar *bar, const QString &title);
void setTranslatedAppBarTitle(OpsAppBar *bar, const QString &source);
// A title of interface texts and business data, each shown as such.
void setMixedAppBarTitle(OpsAppBar *bar, const QList<MixedText::Piece> &pieces);
void setRawAppBarSubtitle(OpsAppBar *bar, const QString &subtitle);
void setMixedAppBarSubtitle(OpsAppBar *bar, const QList<MixedText::Piece> &pieces);
// The title as shown, whichever of the two it is.
QString shownAppBarTitle(const OpsAppBar *bar);

} // namespace tavik
