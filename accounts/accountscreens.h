#pragma once

#include <QString>

class QDateTimeEdit;

// Registers the sign-in, registration and password recovery screens with the
// screen factory.
void registerAccountScreens();

// The line a box of these screens gives when the mother's birth date last
// typed or pasted into the field was refused (the field kept the date it
// held); empty when none was.
QString refusedMotherBirthDateLine(QDateTimeEdit *field);
