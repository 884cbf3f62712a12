<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>engine</name>
    <message>
        <source>%1 not found. Reinstall Teko VPN.</source>
        <translation>%1 не найден. Переустановите Teko VPN.</translation>
    </message>
    <message>
        <source>%1 not found next to %2. Reinstall Teko VPN.</source>
        <translation>%1 не найден рядом с %2. Переустановите Teko VPN.</translation>
    </message>
    <message>
        <source>Couldn't start %1: %2</source>
        <translation>Не удалось запустить %1: %2</translation>
    </message>
    <message>
        <source>Xray didn't bring up the tunnel within %1 s.</source>
        <translation>Xray не поднял туннель за %1 с.</translation>
    </message>
    <message>
        <source>Xray exited on startup.</source>
        <translation>Xray завершился при запуске.</translation>
    </message>
    <message>
        <source>Xray exited with code %1.</source>
        <translation>Xray завершился с кодом %1.</translation>
    </message>
    <message>
        <source>Make sure Teko VPN is running as administrator.</source>
        <translation>Убедитесь, что Teko VPN запущен от имени администратора.</translation>
    </message>
</context>
</TS>
