<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>settings</name>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Подключение</translation>
    </message>
    <message>
        <source>Routing</source>
        <translation>Маршрутизация</translation>
    </message>
    <message>
        <source>Hotkey</source>
        <translation>Горячая клавиша</translation>
    </message>
    <message>
        <source>Turn the VPN on or off from any window</source>
        <translation>Включить или выключить VPN из любого окна</translation>
    </message>
    <message>
        <source>Unavailable in this session</source>
        <translation>Недоступна в этом сеансе</translation>
    </message>
    <message>
        <source>Interface</source>
        <translation>Интерфейс</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Как в системе</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Помощь</translation>
    </message>
    <message>
        <source>Logs</source>
        <translation>Логи</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Версия %1</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Войти в аккаунт</translation>
    </message>
    <message>
        <source>Purchased keys will appear here automatically</source>
        <translation>Купленные ключи появятся здесь сами</translation>
    </message>
    <message>
        <source>From subscription</source>
        <translation>Как в подписке</translation>
    </message>
    <message>
        <source>Russian sites direct</source>
        <translation>Рунет напрямую</translation>
    </message>
    <message>
        <source>Rules set for the key in your account; without them, everything goes through VPN</source>
        <translation>Правила, заданные для ключа в личном кабинете; без них – всё через VPN</translation>
    </message>
    <message>
        <source>Russian sites and services bypass VPN</source>
        <translation>Российские сайты и сервисы – мимо VPN</translation>
    </message>
    <message>
        <source>What goes through VPN</source>
        <translation>Что пускать через VPN</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Дополнительно</translation>
    </message>
    <message>
        <source>Local network direct</source>
        <translation>Локальная сеть напрямую</translation>
    </message>
    <message>
        <source>Printer, TV, router bypass VPN</source>
        <translation>Принтер, телевизор, роутер – мимо VPN</translation>
    </message>
    <message>
        <source>Block ads</source>
        <translation>Блокировать рекламу</translation>
    </message>
    <message>
        <source>Ad domains won't load</source>
        <translation>Рекламные домены не загружаются</translation>
    </message>
    <message>
        <source>Block QUIC</source>
        <translation>Блокировать QUIC</translation>
    </message>
    <message>
        <source>Smoother video over VPN</source>
        <translation>Видео через VPN идёт ровнее</translation>
    </message>
    <message>
        <source>Changes apply instantly, without dropping the connection. “From subscription” rules are set for the key in your account.</source>
        <translation>Изменения применяются сразу, без разрыва соединения. Правила «Как в подписке» задаются у ключа в личном кабинете.</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>Copy all</source>
        <translation>Скопировать всё</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <source>Xray log – separate file</source>
        <translation>Журнал Xray – отдельным файлом</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Открыть</translation>
    </message>
    <message>
        <source>No logs</source>
        <translation>Логи пусты</translation>
    </message>
    <message>
        <source>Logs copied to clipboard</source>
        <translation>Логи скопированы в буфер обмена</translation>
    </message>
    <message>
        <source>File %1 not found</source>
        <translation>Файл %1 не найден</translation>
    </message>
    <message>
        <source>Path: %1</source>
        <translation>Путь: %1</translation>
    </message>
</context>
</TS>
