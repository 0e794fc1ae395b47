// Passwords as the user types them and as the block stores them: code page 1252 text enciphered into a field of
// the block. The authentication dialogs and the personal-info import store them the one way.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "oemdev.h"

// A password field of the block: its bytes, their size, the 16-bit cipher length and how many characters the
// edit may give.
struct PasswordField {
  size_t at;
  size_t size;
  size_t lengthAt;
  size_t maxChars;
};
extern const PasswordField kSecurePrintPassword, kExpenseCodePassword, kUserPassword, kDepartmentPassword;

// The text converted to code page 1252 into a zeroed buffer of the field's size and enciphered there; the field
// gets the cipher and its length (0 and an all-zero field for an empty text). Refused, with the block unchanged,
// when a character has no 1252 form or no cipher that fits the field comes out: either way the password would
// be stored damaged or lost.
enum class PasswordStore { Stored, OutsideCodePage, NotEnciphered };
PasswordStore StorePasswordText(HANDLE printer, OEMDEV &block, const PasswordField &field, const std::u16string &text);
// The stored password deciphered and back from 1252; empty when none is stored.
std::u16string StoredPasswordText(HANDLE printer, const OEMDEV &block, const PasswordField &field);
// Whether every character of the text has a 1252 form.
bool FitsPasswordCodePage(const std::u16string &text);
