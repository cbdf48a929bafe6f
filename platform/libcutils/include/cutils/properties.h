#pragma once
// Android system properties, as far as the deliverables use them.

#define PROPERTY_KEY_MAX 32
#define PROPERTY_VALUE_MAX 92

#ifdef __cplusplus
extern "C" {
#endif

// Copies the property's value (or, when it is absent or empty, the default,
// or "" without one) into value, which holds PROPERTY_VALUE_MAX bytes.
// Returns the length of what was copied.
int property_get(const char* key, char* value, const char* default_value);
// Returns 0, or -1 when the key is not valid, the value has
// PROPERTY_VALUE_MAX bytes or more, a "ro." property is already set, or
// there is no phone to keep it.
int property_set(const char* key, const char* value);

#ifdef __cplusplus
}
#endif
