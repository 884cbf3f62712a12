<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>update</name>
    <message>
        <source>Update required</source>
        <translation>Нужно обновить приложение</translation>
    </message>
    <message>
        <source>Update available</source>
        <translation>Доступно обновление</translation>
    </message>
    <message>
        <source>Version %1 is available</source>
        <translation>Доступна версия %1</translation>
    </message>
    <message>
        <source>You have %1</source>
        <translation>У вас %1</translation>
    </message>
    <message>
        <source>This version is no longer supported – the connection may not work without an update.</source>
        <translation>Эта версия больше не поддерживается – без обновления подключение может не работать.</translation>
    </message>
    <message>
        <source>The app will close during installation and the VPN will disconnect.</source>
        <translation>Приложение закроется на время установки, VPN отключится.</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>Не получилось: %1</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>Starting download…</source>
        <translation>Начинаем скачивание…</translation>
    </message>
    <message>
        <source>Downloading… %1%</source>
        <translation>Скачиваем… %1%</translation>
    </message>
    <message>
        <source>Installing…</source>
        <translation>Устанавливаем…</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Позже</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Версия %1</translation>
    </message>
    <message>
        <source>Downloading update…</source>
        <translation>Скачиваем обновление…</translation>
    </message>
    <message>
        <source>%1 available</source>
        <translation>Доступна %1</translation>
    </message>
    <message>
        <source>New version available</source>
        <translation>Доступна новая версия</translation>
    </message>
    <message>
        <source>Checking…</source>
        <translation>Проверяем…</translation>
    </message>
    <message>
        <source>Check for updates</source>
        <translation>Проверить обновления</translation>
    </message>
    <message>
        <source>Couldn't check for updates – no connection to the server</source>
        <translation>Не удалось проверить обновления – нет связи с сервером</translation>
    </message>
    <message>
        <source>You have the latest version</source>
        <translation>У вас последняя версия</translation>
    </message>
</context>
</TS>
