#pragma once

#include <QString>

namespace models {

// Property names that list entries and network rows announce; an empty name means "everything".
inline bool RefreshesAll(const QString& propertyName) { return propertyName.isEmpty(); }

}  // namespace models
