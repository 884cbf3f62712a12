<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>desktop</name>
    <message>
        <source>Teko VPN – connected</source>
        <translation>Teko VPN – подключено</translation>
    </message>
    <message>
        <source>Teko VPN – connecting…</source>
        <translation>Teko VPN – подключение…</translation>
    </message>
    <message>
        <source>Teko VPN – disconnected</source>
        <translation>Teko VPN – отключено</translation>
    </message>
    <message>
        <source>Open Teko VPN</source>
        <translation>Открыть Teko VPN</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Подключить</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Отключить</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>You&apos;re already signed in as %1</source>
        <translation>Вы уже вошли как %1</translation>
    </message>
    <message>
        <source>user</source>
        <translation>пользователь</translation>
    </message>
</context>
</TS>
