// Resource identifiers shared by the .rc files and the code that loads them.
#pragma once

#define TEKO_APP_ICON_ID 101

#define TEKO_VERSION_NUMBERS 1, 5, 1, 13
#define TEKO_VERSION_TEXT "1.5.1+13"
#define TEKO_PRODUCT_NAME "Teko VPN"
