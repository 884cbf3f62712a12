<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>servers</name>
    <message>
        <source>Individual keys</source>
        <translation>Отдельные ключи</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Авто</translation>
    </message>
    <message>
        <source>vless:// key or subscription link</source>
        <translation>Ключ vless:// или ссылка на подписку</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>Servers</source>
        <translation>Серверы</translation>
    </message>
    <message>
        <source>Check ping</source>
        <translation>Проверить пинг</translation>
    </message>
    <message>
        <source>Paste a key or subscription link from your account.</source>
        <translation>Вставьте ключ или ссылку на подписку из личного кабинета.</translation>
    </message>
    <message>
        <source>No servers</source>
        <translation>Нет серверов</translation>
    </message>
</context>
</TS>
