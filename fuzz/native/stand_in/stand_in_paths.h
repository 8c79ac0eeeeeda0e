// The fixed paths of the native stand-in: a user's profile and temporary
// directory as a Windows installation has them.
#pragma once

inline constexpr char16_t kStandInProfileDirectory[] = u"C:\\Users\\fuzz";
inline constexpr char16_t kStandInLocalAppData[] = u"C:\\Users\\fuzz\\AppData\\Local";
inline constexpr char16_t kStandInTempDirectory[] = u"C:\\Users\\fuzz\\AppData\\Local\\Temp\\";
