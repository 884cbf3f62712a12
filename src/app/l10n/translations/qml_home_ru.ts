<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>home</name>
    <message>
        <source>Add server</source>
        <translation>Добавить сервер</translation>
    </message>
    <message>
        <source>vless://, hysteria2://, trojan:// keys and subscription links are supported</source>
        <translation>Подходят ключи vless://, hysteria2://, trojan:// и ссылки на подписку</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Не подключено</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Подключение…</translation>
    </message>
    <message>
        <source>Protected</source>
        <translation>Защищено</translation>
    </message>
    <message>
        <source>Add a server</source>
        <translation>Добавьте сервер</translation>
    </message>
    <message>
        <source>Tap the fenn to connect</source>
        <translation>Нажмите на фенна, чтобы подключиться</translation>
    </message>
    <message>
        <source>Establishing a secure connection</source>
        <translation>Устанавливаем защищённое соединение</translation>
    </message>
    <message>
        <source>Scan a QR code or paste a key from your account – then it's one tap.</source>
        <translation>Отсканируйте QR-код или вставьте ключ из личного кабинета – дальше одно нажатие.</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Загрузка</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>Отдача</translation>
    </message>
    <message>
        <source>Buy a key</source>
        <translation>Купить ключ</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Личный кабинет</translation>
    </message>
    <message>
        <source>Connect VPN</source>
        <translation>Подключить VPN</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Подключение</translation>
    </message>
    <message>
        <source>Disconnect VPN</source>
        <translation>Отключить VPN</translation>
    </message>
    <message>
        <source>Mbps</source>
        <translation>Мбит/с</translation>
    </message>
    <message>
        <source>Choose a server</source>
        <translation>Выберите сервер</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Авто</translation>
    </message>
    <message>
        <source>Tap to open the list</source>
        <translation>Нажмите, чтобы открыть список</translation>
    </message>
    <message>
        <source>Best of %1 · %2</source>
        <translation>Лучший из %1 · %2</translation>
    </message>
    <message>
        <source>Subscription has ended</source>
        <translation>Подписка закончилась</translation>
    </message>
    <message>
        <source>Subscription ends %1</source>
        <translation>Подписка закончится %1</translation>
    </message>
    <message>
        <source>Renew</source>
        <translation>Продлить</translation>
    </message>
    <message>
        <source>Download and upload over the last minute</source>
        <translation>Загрузка и отдача за последнюю минуту</translation>
    </message>
    <message>
        <source>via “Auto”</source>
        <translation>через «Авто»</translation>
    </message>
    <message>
        <source>Clipboard is empty – paste or type a key in the field</source>
        <translation>В буфере обмена пусто – вставьте или введите ключ в поле</translation>
    </message>
    <message>
        <source>Paste key</source>
        <translation>Вставить ключ</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Войти в аккаунт</translation>
    </message>
    <message>
        <source>Find your key and subscription link in your account – each key has a “Connect VPN” button.</source>
        <translation>Ключ и ссылка на подписку – в личном кабинете, у каждого ключа кнопка «Установить».</translation>
    </message>
</context>
</TS>
