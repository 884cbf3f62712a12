<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>home</name>
    <message>
        <source>Choose a server from the list on the right</source>
        <translation>Выберите сервер в списке справа</translation>
    </message>
    <message>
        <source>Disconnect error: %1</source>
        <translation>Ошибка отключения: %1</translation>
    </message>
    <message>
        <source>Connection error: %1</source>
        <translation>Ошибка подключения: %1</translation>
    </message>
    <message>
        <source>Tunnel stopped: %1</source>
        <translation>Туннель остановлен: %1</translation>
    </message>
</context>
</TS>
