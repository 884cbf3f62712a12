<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>state</name>
    <message>
        <source>Unsupported key format.</source>
        <translation>Неподдерживаемый формат ключа.</translation>
    </message>
    <message>
        <source>Couldn't recognize the key.</source>
        <translation>Не удалось распознать ключ.</translation>
    </message>
    <message>
        <source>Added: %1</source>
        <translation>Добавлен: %1</translation>
    </message>
    <message>
        <source>Servers added: %1</source>
        <translation>Добавлено серверов: %1</translation>
    </message>
    <message>
        <source>Failed to load subscription: %1</source>
        <translation>Ошибка загрузки подписки: %1</translation>
    </message>
    <message>
        <source>Couldn't save the settings: %1</source>
        <translation>Не удалось сохранить настройки: %1</translation>
    </message>
    <message>
        <source>“%1” isn’t responding – switched to “%2”</source>
        <translation>«%1» не отвечает – переключились на «%2»</translation>
    </message>
</context>
</TS>
