#pragma once

struct DialogContext;

// The bank-select set-up sent at once to a Roland keyboard, or to a Korg
// keyboard with the "Fx" digit; nothing for Yamaha.
void SendKeyboardSetUp(DialogContext& ctx);

// The "Fx" text read as a decimal number the way atoi does: white space,
// an optional sign, digits; 0 when it holds no number.
int ReadFxNumber(const char* text);
