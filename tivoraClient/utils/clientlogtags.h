#pragma once

// The version and title the client's services write in their entries of the client log.
inline constexpr char kClientLogVersion[] = "3.4.0";
inline constexpr char kClientLogTitle[] = "appid_1000";
