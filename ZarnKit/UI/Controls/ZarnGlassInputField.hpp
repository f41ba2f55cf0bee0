#pragma once

class QAbstractScrollArea;
class QLineEdit;

// The glass text-field look: no platform frame, 12.5-point system text in textPrimary, padded,
// on surface2 in a continuous rounded rectangle with a 1-point borderSubtle inner border (the
// border brightens to borderStrong while the field has focus). Applied once; the field keeps it.
void zarnGlassInputField(QLineEdit* field, double cornerRadius, double horizontalPadding, double verticalPadding);

// The same look for a multi-line text view (QTextEdit, QPlainTextEdit).
void zarnGlassInputField(QAbstractScrollArea* field, double cornerRadius, double horizontalPadding,
                         double verticalPadding);
