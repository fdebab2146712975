// The settings file as the plugin creates it when none exists, with the
// built-in values: its bytes, CR LF line ends included.
#pragma once

#include <string>

// Each key line is "Key=value #comment", with the built-in value first, so a reader must take the
// leading whole number and ignore the rest. The values are the ones SettingsCheckTest expects as
// built-in, and the Differential creation test requires the created file to equal these bytes and
// to load back as 162 2 3 50 128 64 4000 15 0 0 0 0 0.
inline const std::string kCreatedSettingsFile =
    "; tovrala.ini - Tovrala Configuration\r\n"
    "[Settings]\r\n"
    "ReloadKey=162 #Key to reload configuration\r\n"
    "ColorType=2 #1 = Fully color, 2 = Active color / others grey, 3 = All grey\r\n"
    "IconGap=3 #Gap divisor between icons\r\n"
    "IconSizeMultiplier=50 #Size multiplier in percentage (e.g. 100 for 1.0x)\r\n"
    "Alpha1stNonActive=128 #Transparency level of the 1st non-active icon (0-255)\r\n"
    "Alpha2ndNonActive=64 #Transparency level of the 2nd non-active icon (0-255)\r\n"
    "RadioSliderTimeout=4000 #Display duration in milliseconds\r\n"
    "RadioSliderAnimSpeed=15 #Scroll animation speed factor (1-100, where 15 = 0.15)\r\n"
    "OnlyPlayScrollOnPress=0 #Play scroll slide animation only on button press (0 = false, 1 = true)\r\n"
    "DisableScrollAnim=0 #Disable scroll slide animation entirely (0 = false, 1 = true)\r\n"
    "CenterIconOnly=0 #Display center icon only, hiding side icons (0 = false, 1 = true)\r\n"
    "EnableBicycleRadioIcon=0 #Enable radio display on bicycles in SA (0 = false, 1 = true)\r\n"
    "DisableIconDisplayWhileEntering=0 #Disable radio icons display when entering a vehicle (0 = false, 1 = true)\r\n";
